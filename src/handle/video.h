// TVideo: the codec handle. It owns the stream geometry, the level chain,
// the one working-memory block (five coefficient planes and the row memory),
// the reference slots, the bit writer/reader state and the last error.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orvo/orvo.h"

namespace orvo {

class TCom3;

struct ErrorRecord {
  int32_t code = 0;
  int32_t detail1 = 0;
  int32_t detail2 = 0;
  int32_t detail3 = 0;
};

enum HandleMode : uint32_t { kModeFresh = 0, kModeEncoding = 1, kModeDecoding = 2, kModeTranscoding = 3 };

// Built-in parameter records; never written.
extern const EncodeParams kDefaultEncodeParams;
extern const DecodeParams kDefaultDecodeParams;

class TVideo {
 public:
  TVideo(const uint8_t* openHeader, uint32_t pitchArgument);
  virtual ~TVideo();
  TVideo(const TVideo&) = delete;
  TVideo& operator=(const TVideo&) = delete;

  // Bit writer and reader (coding/bit_writer.cpp, coding/bit_reader.cpp).
  virtual uint32_t StartWriting();
  virtual uint32_t FinishWriting();
  virtual uint32_t StartReading();
  virtual uint32_t FinishReading();

  // Builds the chain and the working memory. 0 on success, ORVO_OPEN_NO_MEMORY
  // when the geometry cannot be served or the memory cannot be had.
  virtual int32_t Setup();
  virtual uint32_t Truncate(uint8_t* frameBuffer, uint32_t newSize);
  virtual uint32_t GetMode() const { return mode; }
  virtual uint32_t GetVersion() const { return versionCode; }
  virtual uint32_t GetBuild() const { return buildNumber; }
  virtual int32_t GetLastError() const { return error.code; }
  virtual int32_t GetLastErrorEx(int32_t* d1, int32_t* d2, int32_t* d3) const;
  virtual uint32_t Encode(const PictureDesc* picture, uint8_t* frameBuffer, EncodeParams* params);
  virtual uint32_t EncodeBody();
  virtual int32_t SetOutputFormat(uint32_t format);
  virtual uint32_t Decode(const PictureDesc* picture, const uint8_t* frameBuffer, DecodeParams* params);
  virtual uint32_t DecodeBody();
  virtual TCom3* CreateLevel(uint32_t levelIndex, uint32_t levelDepth, uint32_t levelPitch,
                             uint32_t levelWidth, uint32_t levelHeight, TCom3* nextLevel);
  virtual TCom3* BuildChain(uint32_t chainWidth, uint32_t chainHeight, uint32_t chainPitch);

  // Bit writer and reader hot paths, defined inline in coding/bit_io.h.
  // PutBits appends the low n bits of value (1 <= n <= 32); it returns true
  // when a word was stored and bitPointer has reached payloadEnd.
  inline bool PutBits(uint32_t value, int n);
  // The next 32 payload bits.
  inline uint32_t PeekWord() const;
  // Drops n bits (0 <= n <= 32); false at the end of the data.
  inline bool SkipBits(int n);
  // Payload bits consumed by the reader since StartReading.
  inline int64_t ReadPosition() const;
  // Loads the big-endian word at p, taking bytes at or past readLimit as 0.
  inline uint32_t LoadWord(const uint8_t* p) const;

  // Plane selection and the reference exchange, shared by the drivers.
  void SelectPlanes(uint32_t frameRefSlot);
  void UpdateReference();

  // The handle's Setup failed or succeeded.
  bool Ready() const { return memoryBlock != nullptr; }

  // ---- Fields -----------------------------------------------------------
  const EncodeParams* encodeParams = &kDefaultEncodeParams;
  const DecodeParams* decodeParams = &kDefaultDecodeParams;
  uint32_t rateDivisor = 1;
  size_t planeBytes = 0;
  uint32_t frameCounter = 0;
  uint32_t currentPlaneIndex = 4;
  uint8_t* planes[5] = {};
  uint32_t refSlots[4] = {0, 1, 2, 3};
  uint32_t refSlotIndex = 0;
  ErrorRecord error;
  uint32_t buildNumber = 0;
  uint32_t versionCode = 0;
  uint32_t mode = kModeFresh;
  uint32_t levels = 1;
  uint32_t pitch = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t header[52] = {};
  uint8_t* frame = nullptr;
  uint32_t tritPlaneCount = 0;
  uint8_t* picturePlanes[3] = {};
  uint32_t capacityWords = 0;
  uint8_t* payloadBegin = nullptr;
  uint8_t* payloadEnd = nullptr;
  uint8_t* budgetEnd = nullptr;
  void* memoryBlock = nullptr;
  uint8_t* currentPlane = nullptr;
  uint8_t* referencePlane = nullptr;
  uint8_t* rowMemory = nullptr;
  uint32_t interlaced = 0;
  uint32_t outputDepth = 0;
  uint32_t interMode = 0;
  uint32_t pixelFormat = 0;
  uint32_t changeShift = 0;
  uint32_t decodeOption = 0;
  uint8_t* bitPointer = nullptr;
  uint64_t bitWindow = 0;
  int32_t bitCount = 32;
  bool readEnded = false;
  TCom3* chain = nullptr;

  // Running sum (mod 2^32) of the checksum values of every word the writer
  // stored or the reader loaded in this frame; a pass's contribution is the
  // difference between its end and its start.
  uint32_t wordSum = 0;
  // Reader: the first byte past the frame (frame + totalSize, never below
  // payloadBegin). Bytes from here on are never read and count as 0.
  const uint8_t* readLimit = nullptr;
  // Reader: the last word loaded (the look-ahead word once a frame is read).
  uint32_t lastLoaded = 0;
  // Decoder: bytes loaded by the last decode that read a payload.
  uint32_t lastDecodedBytes = 0;
  // Decoder: a payload was decoded and its checksum held, so a repeated
  // frame has a picture to give.
  bool decodedPicture = false;
  // The first byte of the working block, 16-byte aligned.
  uint8_t* memoryBase = nullptr;
  size_t memoryBytes = 0;
};

}  // namespace orvo
