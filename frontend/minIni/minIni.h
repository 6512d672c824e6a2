// A small INI file reader (and writer). Every call opens the file, reads it
// from the top and closes it again; nothing is cached between calls. Only a
// regular file is read: a FIFO, a device or a directory reads as a missing
// file.
#pragma once

#include <cstdint>

// Copies the value of [section] key into buf (cut to size - 1 characters),
// or the default when the file, the section or the key is missing.
// Returns the length of the text in buf; 0 and buf untouched when size < 1
// or key/buf is missing.
int iniReadString(const char* section, const char* key, const char* defValue, char* buf, int32_t size,
                  const char* fileName);
// Decimal, or hexadecimal when the second character is 'x'/'X'; saturated to
// 32 bits. An empty or missing value gives the default.
int32_t iniReadLong(const char* section, const char* key, int32_t defValue, const char* fileName);
// 1 for 1/T/t/Y/y, 0 for 0/F/f/N/n, the default for anything else.
int iniReadBool(const char* section, const char* key, int defValue, const char* fileName);
double iniReadFloat(const char* section, const char* key, double defValue, const char* fileName);

// Name of the section (or of the key within a section) with the given
// index, counting from 0; returns its length, 0 with an empty buffer when
// there is none.
int iniSectionName(int index, char* buf, int32_t size, const char* fileName);
int iniKeyName(const char* section, int index, char* buf, int32_t size, const char* fileName);

// Calls back with (section, key, value, userData) for every key line in file
// order until the callback returns 0. Returns 1 when the file could be read.
using IniCallback = int (*)(const char* section, const char* key, const char* value, void* userData);
int iniBrowse(IniCallback callback, void* userData, const char* fileName);

// Replaces (or adds) key=value in [section]; a null value removes the key, a
// null key the whole section. Returns 1, or 0 when a file cannot be opened
// (a file that is there but is not a regular file included: it is left alone).
int iniWriteString(const char* section, const char* key, const char* value, const char* fileName);
int iniWriteLong(const char* section, const char* key, int32_t value, const char* fileName);
int iniWriteFloat(const char* section, const char* key, double value, const char* fileName);
