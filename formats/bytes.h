// Little-endian field access over byte images.
//
// Every read and write of a model image goes through these helpers. They
// assemble values byte by byte, so they are free of alignment and aliasing
// faults and give the same result on any host. They do not check bounds:
// callers prove a record fits with FitsIn once, then read its fields.
#pragma once

#include <cstdint>
#include <cstring>

namespace rigsplit {

inline uint32_t ReadUint32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline int32_t ReadInt32(const uint8_t* p) {
    uint32_t bits = ReadUint32(p);
    int32_t value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline int16_t ReadInt16(const uint8_t* p) {
    uint16_t bits = static_cast<uint16_t>(p[0] | p[1] << 8);
    int16_t value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline float ReadFloat(const uint8_t* p) {
    uint32_t bits = ReadUint32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline void WriteUint32(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
}

inline void WriteInt32(uint8_t* p, int32_t value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    WriteUint32(p, bits);
}

inline void WriteFloat(uint8_t* p, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    WriteUint32(p, bits);
}

// True when [offset, offset + length) lies inside an image of imageSize
// bytes. All three are 64-bit so that sums and products of 32-bit file
// values never overflow; negative offsets and lengths never fit.
inline bool FitsIn(int64_t imageSize, int64_t offset, int64_t length) {
    return offset >= 0 && length >= 0 && offset <= imageSize && length <= imageSize - offset;
}

// True when count records of recordSize bytes from offset lie inside an
// image of imageSize bytes. It divides instead of multiplying, so no count a
// file holds can overflow it; recordSize must be positive.
inline bool ArrayFitsIn(int64_t imageSize, int64_t offset, int64_t count, int64_t recordSize) {
    return offset >= 0 && count >= 0 && offset <= imageSize &&
           count <= (imageSize - offset) / recordSize;
}

// The start of an array of count records at offset in image. An empty array
// reads nothing wherever its offset points, so that offset is not followed:
// the image itself stands for it.
inline const uint8_t* ArrayAt(const uint8_t* image, int64_t offset, int64_t count) {
    return count > 0 ? image + offset : image;
}
inline uint8_t* ArrayAt(uint8_t* image, int64_t offset, int64_t count) {
    return count > 0 ? image + offset : image;
}

}  // namespace rigsplit
