#pragma once

// The std::ranges algorithms and views that the core and its suites call, for the WebAssembly build
// only (force-included by web/CMakeLists.txt): Debian's emscripten brings libc++ 14, which has ranges
// and their concepts but none of their algorithms (libc++ 15 has them). Each does what the
// standard's does, for the calls made here: a range, a predicate or comparison, a projection.

#include <version>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 15000
#include <algorithm>
#include <functional>
#include <iterator>
#include <ranges>

namespace std::ranges {
namespace quindrel_compat {

template<bool Wanted, bool Stop>
struct Test
{
    template<class Range, class Predicate, class Projection = std::identity>
    constexpr bool operator()(Range &&range, Predicate predicate, Projection projection = {}) const
    {
        for (auto &&element : range) {
            if (static_cast<bool>(std::invoke(predicate, std::invoke(projection, element))) == Wanted)
                return Stop;
        }
        return !Stop;
    }
};

struct CountIf
{
    template<class Range, class Predicate, class Projection = std::identity>
    constexpr std::ranges::range_difference_t<Range> operator()(Range &&range, Predicate predicate,
                                                                 Projection projection = {}) const
    {
        std::ranges::range_difference_t<Range> count = 0;
        for (auto &&element : range)
            count += std::invoke(predicate, std::invoke(projection, element)) ? 1 : 0;
        return count;
    }
};

struct Sort
{
    template<class Range, class Comparison = std::ranges::less, class Projection = std::identity>
    constexpr auto operator()(Range &&range, Comparison comparison = {}, Projection projection = {}) const
    {
        std::sort(std::ranges::begin(range), std::ranges::end(range), [&](const auto &left, const auto &right) {
            return std::invoke(comparison, std::invoke(projection, left), std::invoke(projection, right));
        });
        return std::ranges::end(range);
    }
};

} // namespace quindrel_compat

inline constexpr quindrel_compat::Test<false, false> all_of{};
inline constexpr quindrel_compat::CountIf count_if{};
inline constexpr quindrel_compat::Sort sort{};

} // namespace std::ranges
#endif
