// Packing of the Y4M tags into the header's host bytes.
#include "stream_tags.h"

#include <numeric>

namespace orvo::tool {

// Packs the stream tags into ten bytes and reads them back, each 16-bit term low byte first. Pack
// works on copies of the ratios and calls ApproximateRatio only when a term exceeds 65535, so
// smaller ones are stored unreduced. Unpack returns the defaults unless the low four bits of the
// last byte hold 1, as Pack writes them.
void StreamTags::Pack(uint8_t b[10]) const {
  uint32_t rn = rateNum, rd = rateDen, an = aspectNum, ad = aspectDen;
  if (rn > 65535 || rd > 65535) ApproximateRatio(rn, rd);
  if (an > 65535 || ad > 65535) ApproximateRatio(an, ad);
  b[0] = uint8_t(rn), b[1] = uint8_t(rn >> 8), b[2] = uint8_t(rd), b[3] = uint8_t(rd >> 8);
  b[4] = uint8_t(an), b[5] = uint8_t(an >> 8), b[6] = uint8_t(ad), b[7] = uint8_t(ad >> 8);
  b[8] = uint8_t(uint8_t(chroma) & 7u) | uint8_t((uint8_t(interlace) & 7u) << 3) | (extraLine ? 0x40 : 0) |
         (extraColumn ? 0x80 : 0);
  b[9] = uint8_t(1u | (uint32_t(colorRange & 3u) << 4) | (yscss ? 0x40u : 0u));
}

StreamTags StreamTags::Unpack(const uint8_t b[10]) {
  StreamTags t;
  if ((b[9] & 15u) != 1) return t;
  t.present = true;
  t.rateNum = b[0] | b[1] << 8, t.rateDen = b[2] | b[3] << 8;
  t.aspectNum = b[4] | b[5] << 8, t.aspectDen = b[6] | b[7] << 8;
  uint8_t c = b[8] & 7u, i = (b[8] >> 3) & 7u;
  t.chroma = c <= uint8_t(Chroma::kMono) ? Chroma(c) : Chroma::kNone;
  t.interlace = i <= uint8_t(Interlace::kMixed) ? Interlace(i) : Interlace::kNone;
  t.extraLine = (b[8] & 0x40) != 0;
  t.extraColumn = (b[8] & 0x80) != 0;
  t.colorRange = uint8_t((b[9] >> 4) & 3u);
  if (t.colorRange == 3) t.colorRange = 0;
  t.yscss = (b[9] & 0x40) != 0;
  return t;
}

void ApproximateRatio(uint32_t& num, uint32_t& den, uint32_t limit) {
  if (den == 0) return;
  // g is at least 1 here, since den is not 0.
  uint32_t g = std::gcd(num, den);
  num /= g, den /= g;
  if (num <= limit && den <= limit) return;
  // Continued-fraction convergents of num/den, kept while both terms fit.
  uint64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0, n = num, d = den;
  while (d != 0) {
    uint64_t a = n / d, p2 = a * p1 + p0, q2 = a * q1 + q0;
    // For 1000000:333333 the first step gives 3:1 and the next needs 1000000, so 3:1 stays.
    if (p2 > limit || q2 > limit) break;
    p0 = p1, q0 = q1, p1 = p2, q1 = q2;
    uint64_t r = n % d;
    n = d, d = r;
  }
  if (q1 == 0) p1 = limit, q1 = 1;  // larger than limit:1
  // 1:200000 arrives here as 0:1 and becomes 1:65535, which keeps a nonzero ratio from turning
  // into zero.
  if (p1 == 0) p1 = 1, q1 = limit;  // smaller than 1:limit
  num = uint32_t(p1), den = uint32_t(q1);
}

}  // namespace orvo::tool
