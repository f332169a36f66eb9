#include "tool/rtl/EpilogueCode.h"

namespace rtl {

namespace {

bool IsRex(unsigned char byte) noexcept {
    return (byte & 0xF0) == 0x40;
}

bool IsRexW(unsigned char byte) noexcept {
    return (byte & 0xF8) == 0x48;
}

bool IsPop(unsigned char byte) noexcept {
    return (byte & 0xF8) == 0x58;
}

// The length of the stack release at `code`, 0 when there is none.
std::size_t StackReleaseLength(const unsigned char* code, std::size_t size) noexcept {
    if (size < 3 || !IsRexW(code[0])) return 0;
    const unsigned char opcode = code[1];
    const unsigned char modrm = code[2];
    // add rsp, imm8 / imm32
    if (opcode == 0x83 && modrm == 0xC4) return 4;
    if (opcode == 0x81 && modrm == 0xC4) return 7;
    // lea rsp, [reg + disp8 / disp32]; the documented form has a displacement, a bare [reg] is taken too.
    const unsigned mod = modrm >> 6;
    if (opcode != 0x8D || ((modrm >> 3) & 7) != 4 || mod == 3) return 0;
    std::size_t length = 3;
    if ((modrm & 7) == 4) ++length;  // SIB byte
    if (mod == 1) length += 1;
    if (mod == 2 || (mod == 0 && (modrm & 7) == 5)) length += 4;
    return length;
}

}  // namespace

bool ReadsAsEpilogue(const unsigned char* code, std::size_t size) noexcept {
    // A stack release cut by the end of the bytes leaves `at` beyond them: undecided, like bytes that run out.
    std::size_t at = StackReleaseLength(code, size);
    for (;;) {
        if (at >= size) return true;
        if (IsPop(code[at])) {
            ++at;
        } else if (IsRex(code[at]) && at + 1 < size && IsPop(code[at + 1])) {
            at += 2;
        } else {
            break;
        }
    }
    const unsigned char first = code[at];
    if (first == 0xC3 || first == 0xC2 || first == 0xE9 || first == 0xEB) return true;
    if (first == 0xF3) return at + 1 >= size || code[at + 1] == 0xC3;
    const std::size_t opcode = IsRex(first) ? at + 1 : at;
    if (opcode >= size) return true;
    if (code[opcode] != 0xFF) return false;
    if (opcode + 1 >= size) return true;
    const unsigned reg = (code[opcode + 1] >> 3) & 7;
    return reg == 4 || reg == 5;
}

}  // namespace rtl
