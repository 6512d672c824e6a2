// Start-up processor test. Compiled without any instruction-set flags so that
// it can refuse an unsuitable processor with a readable line.
#pragma once

void checkCpuFeatures();
