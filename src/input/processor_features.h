#pragma once

// The x86-64 instruction sets the lane steps may take, as the C library
// found them at start, with the system's support for their registers: no
// question to the processor of our own (each costs a virtual machine an
// exit, and a second detection linked in cost a start about 67 µs).

namespace gradpack::scan {

bool processor_has_ssse3();
bool processor_has_avx2();
// AVX-512 with its byte and word instructions (BW) and byte permutes (VBMI).
bool processor_has_avx512vbmi();

}  // namespace gradpack::scan
