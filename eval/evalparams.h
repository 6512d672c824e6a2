// The live evaluation parameters. Each is a 32-bit variable (or array) that
// applyEvalParams fills from the tuneParams records; the evaluation reads the
// low 16 bits of each (low 8 bits of an attack weight), buildPsqTables the
// full values.
#pragma once

#include "board/types.h"

extern i32 P_Pawn, P_Knight, P_Bishop, P_Rook, P_Queen, P_King, P_SideToMove;
extern i32 PT_pieceValuesMg[6], PT_pieceValuesEg[6];      // by piece type
extern i32 PT_PstMg[7][64], PT_PstEg[7][64];              // files a-d only
extern i32 PT_KingShield[2];                              // near, far
extern i32 PT_PawnPassedMg[8], PT_PawnPassedEg[8];        // by rank index
extern i32 PT_PawnIsolatedMg[8], PT_PawnIsolatedEg[8];    // by file; never read
extern i32 PT_PawnDoubledMg[8], PT_PawnDoubledEg[8];      // by file; never read
extern i32 PT_BackwardPawnMg[8], PT_BackwardPawnEg[8];    // by file; never read
extern i32 P_KingSupportEg;
extern i32 PT_KnightMobilityMg[9], PT_KnightMobilityEg[9];
extern i32 PT_BishopMobilityMg[14], PT_BishopMobilityEg[14];
extern i32 PT_RookMobilityMg[15], PT_RookMobilityEg[15];
extern i32 PT_QueenMobilityMg[28], PT_QueenMobilityEg[28];
extern i32 P_TrappedKnightMg, P_TrappedKnightEg;
extern i32 P_KnightOutpostMg, P_KnightOutpostEg;
extern i32 PT_KnightDelta[9];
extern i32 P_BishopPairMg, P_BishopPairEg;
extern i32 P_TrappedBishopMg, P_TrappedBishopEg;
extern i32 P_BishopBigOpenDiagMg, P_BishopBigOpenDiagEg;
extern i32 P_BishopFianchettoMg, P_BishopFianchettoEg;
extern i32 P_BishopOutpostMg, P_BishopOutpostEg;
extern i32 P_ColorWeaknessMg, P_ColorWeaknessEg;
extern i32 P_RookSemiOpenFile, P_RookOpenFile, P_TrappedRookMg, P_Rook7th, P_oQueenRookFile;
extern i32 P_RookOutpostMg, P_RookOutpostEg;
extern i32 PT_RookDelta[9];
extern i32 PT_KingSafety[100];
extern i32 P_Castling;
extern i32 PT_AttackWeight[6];  // by piece type

// A parameter as the evaluation reads it.
inline i16 param16(i32 v) { return (i16)(u16)(u32)v; }
inline u8 param8(i32 v) { return (u8)(u32)v; }
