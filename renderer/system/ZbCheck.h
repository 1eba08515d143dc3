// Invariant checks of the renderer: ZB_CHECK(cond) and ZB_CHECK_EQ/NE/LT/LE/
// GT/GE(a, b) state in the code what must hold there. They are live in debug
// and sanitizer builds (ZB_CHECKS is 1), where a broken one reports the file,
// the line, the text and both values on standard error and aborts; in other
// builds they compile to nothing and their operands are not evaluated.
#pragma once

#include <cstdint>
#include <type_traits>

#if !defined(ZB_CHECKS)
#if defined(NDEBUG)
#define ZB_CHECKS 0
#else
#define ZB_CHECKS 1
#endif
#endif

// A checked operand as text, for the report.
struct ZbCheckValue {
    char text[40];
};
ZbCheckValue zbCheckValue(long long value);
ZbCheckValue zbCheckValue(unsigned long long value);
ZbCheckValue zbCheckValue(double value);
ZbCheckValue zbCheckValue(const void* value);

template <typename T> ZbCheckValue zbCheckOperand(const T& value) {
    if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>)
        return zbCheckValue(static_cast<const void*>(value));
    else if constexpr (std::is_floating_point_v<T>)
        return zbCheckValue(static_cast<double>(value));
    else if constexpr (std::is_enum_v<T>)
        return zbCheckValue(static_cast<long long>(value));
    else if constexpr (std::is_signed_v<T>)
        return zbCheckValue(static_cast<long long>(value));
    else
        return zbCheckValue(static_cast<unsigned long long>(value));
}

// Reports a broken check and aborts; `left` and `right` may be null.
[[noreturn]] void zbCheckFailed(const char* file, int line, const char* text,
                                const ZbCheckValue* left, const ZbCheckValue* right);

#if ZB_CHECKS
#define ZB_CHECK(cond)                                                                             \
    ((cond) ? static_cast<void>(0) : zbCheckFailed(__FILE__, __LINE__, #cond, nullptr, nullptr))
#define ZB_CHECK_OP_(a, op, b)                                                                     \
    do {                                                                                           \
        const auto& zbLeft_ = (a);                                                                 \
        const auto& zbRight_ = (b);                                                                \
        if (!(zbLeft_ op zbRight_)) {                                                              \
            const ZbCheckValue zbL_ = zbCheckOperand(zbLeft_);                                     \
            const ZbCheckValue zbR_ = zbCheckOperand(zbRight_);                                    \
            zbCheckFailed(__FILE__, __LINE__, #a " " #op " " #b, &zbL_, &zbR_);                    \
        }                                                                                          \
    } while (false)
#else
#define ZB_CHECK(cond) static_cast<void>(sizeof((cond) ? 1 : 0))
#define ZB_CHECK_OP_(a, op, b) static_cast<void>(sizeof((a)op(b)))
#endif

#define ZB_CHECK_EQ(a, b) ZB_CHECK_OP_(a, ==, b)
#define ZB_CHECK_NE(a, b) ZB_CHECK_OP_(a, !=, b)
#define ZB_CHECK_LT(a, b) ZB_CHECK_OP_(a, <, b)
#define ZB_CHECK_LE(a, b) ZB_CHECK_OP_(a, <=, b)
#define ZB_CHECK_GT(a, b) ZB_CHECK_OP_(a, >, b)
#define ZB_CHECK_GE(a, b) ZB_CHECK_OP_(a, >=, b)
