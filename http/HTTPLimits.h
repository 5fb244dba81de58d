#pragma once

#include <cstdint>

// Bounds that keep one peer from exhausting the server. Every line limit counts the bytes read
// for the line, its line end included; a read that goes past a limit stops after one byte more
// and fails as a malformed line (code 2).

// The longest method and the longest URI of a request line.
inline constexpr std::uint32_t HTTPMaxMethodLength = 8192;
inline constexpr std::uint32_t HTTPMaxURILength = 8192;

// A request line: room for the longest method and URI and then some.
inline constexpr std::uint32_t HTTPMaxRequestLineLength = 20 * 1024;

// One header field line (a continuation line is a line of its own).
inline constexpr std::uint32_t HTTPMaxHeaderLineLength = 8 * 1024;

// A whole request head: empty lines before the request line, the line, the fields and the
// closing empty line.
inline constexpr std::uint32_t HTTPMaxHeadLength = 64 * 1024;

// The largest request body a "Content-length" may announce.
inline constexpr std::uint32_t HTTPMaxRequestBodyLength = 16 * 1024 * 1024;

// The largest url-encoded form body that is parsed into fields. A submitted test run is the
// largest real form: the largest sample test answered with every answer of every question
// posts 1.4 KiB, about 280 bytes per question; this leaves room for runs of some 900 questions,
// while a server holding the forms of hundreds of waiting posts stays small.
inline constexpr std::uint32_t HTTPMaxFormBodyLength = 256 * 1024;

// A form body is read in blocks of this size at most: one no longer than the first block, or one
// whose bytes are all there when its reading begins, into a text of its length; a longer one still
// to come into a mapping of its own (HTTPFormBufferClass), which holds the pages that came and
// goes back to the system whole.
inline constexpr std::uint32_t HTTPFormReadBlock = 64 * 1024;
inline constexpr std::uint32_t HTTPFormFirstBlock = 4 * 1024;

// The raw bytes a status line keeps while it is read.
inline constexpr std::uint32_t HTTPStatusLineRawSize = 255;
