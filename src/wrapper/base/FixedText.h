// Text of a fixed capacity, kept in the object itself: the end of a run makes its texts with these, so that
// it needs no heap, also when memory has run out. What passes the capacity is cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace wrapper {

template <typename Char, std::size_t Capacity>
class FixedText {
public:
    using View = std::basic_string_view<Char>;

    FixedText() = default;
    // From a literal, a view or a string: anything that is a view of Char.
    template <typename Text>
    requires std::is_convertible_v<const Text&, View> FixedText(
        const Text& text) {  // NOLINT(google-explicit-constructor): a text where a text is taken
        *this += View(text);
    }

    FixedText& operator+=(View more) {
        const std::size_t taken = more.size() < Capacity - size_ ? more.size() : Capacity - size_;
        std::char_traits<Char>::copy(text_ + size_, more.data(), taken);
        size_ += taken;
        text_[size_] = Char();
        return *this;
    }
    FixedText& operator+=(Char c) { return *this += View(&c, 1); }
    FixedText& AppendNumber(std::uint64_t number) {
        if (number >= 10) AppendNumber(number / 10);
        return *this += static_cast<Char>('0' + number % 10);
    }

    // Room for a call that writes its text in place (resize then says how much it wrote).
    Char* Data() { return text_; }
    static constexpr std::size_t kCapacity = Capacity;
    void resize(std::size_t size) {
        size_ = size < Capacity ? size : Capacity;
        text_[size_] = Char();
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const Char* c_str() const { return text_; }
    View view() const { return {text_, size_}; }
    operator View() const { return view(); }  // NOLINT(google-explicit-constructor): read as any text

    friend bool operator==(const FixedText& text, View other) { return text.view() == other; }

private:
    Char text_[Capacity + 1] = {};
    std::size_t size_ = 0;
};

}  // namespace wrapper
