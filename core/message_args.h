// Typed arguments for the message routine and the fatal error report. Each
// placeholder of a text takes one argument of its own kind; a mismatch is
// caught instead of reading the wrong value.
#pragma once
#include <cstdint>
#include <initializer_list>

enum class ArgKind : uint8_t { None, Char, Int16, UInt16, Int32, String, Double };

struct MsgArg {
    ArgKind kind = ArgKind::None;
    int32_t i = 0;            // Char (low byte), Int16, UInt16, Int32
    const char* s = nullptr;  // String
    double d = 0;             // Double
};

constexpr MsgArg ArgChar(int c) { return {ArgKind::Char, c & 0xFFFF, nullptr, 0}; }
constexpr MsgArg ArgInt(int v) { return {ArgKind::Int16, static_cast<int16_t>(v), nullptr, 0}; }
constexpr MsgArg ArgUInt(unsigned v) { return {ArgKind::UInt16, static_cast<uint16_t>(v), nullptr, 0}; }
constexpr MsgArg ArgLong(int64_t v) { return {ArgKind::Int32, static_cast<int32_t>(v), nullptr, 0}; }
constexpr MsgArg ArgStr(const char* s) { return {ArgKind::String, 0, s, 0}; }
constexpr MsgArg ArgDouble(double d) { return {ArgKind::Double, 0, nullptr, d}; }

using MsgArgs = std::initializer_list<MsgArg>;
