#pragma once
// A memory image that writes itself as a Motorola S-record file (the hand-over file of the flash
// writer and the module-file maker) and reads binary block images (the probe-side monitor
// programs).
//
// Binary block image: blocks up to the end of the file, no header or trailer; each block is a
// big-endian 32-bit address, a big-endian 32-bit length and the length data bytes.

#include "foundation/MemoryChunk.h"

class CProgramChunk : public CMemoryChunk {
public:
    CProgramChunk() = default;
    ~CProgramChunk() override = default;

    // Writes every block as S3 records of up to 16 data bytes, then the termination record
    // "S70500000000FA"; each line ends with CR LF. No header record. False when the file cannot be
    // opened or written; no exception escapes.
    bool WriteSRecordFile(const char* path) const;
    // Adds the blocks of a binary block image, each widened to whole 4-byte words with 0xFF. False
    // when the file cannot be opened, is truncated, holds an empty block or one that runs past the
    // top of the address space, or the image cannot grow; blocks read before the failure stay.
    bool ReadBinaryImage(const char* path);
};
