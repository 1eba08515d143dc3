// Colour counts on a 32 x 32 x 32 grid of five bits a channel: cell
// ((red >> 3) << 10) | ((green >> 3) << 5) | (blue >> 3), and the number of
// pixels added in all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class ColorHistogram {
  public:
    static constexpr int kCells = 32768;

    ColorHistogram() : m_counts(kCells, 0) {}

    void Add(int red, int green, int blue) {
        ++m_counts[static_cast<std::size_t>(((red >> 3) << 10) | ((green >> 3) << 5) |
                                            (blue >> 3))];
        ++m_total;
    }
    uint32_t Count(int r, int g, int b) const {
        return m_counts[static_cast<std::size_t>((r << 10) | (g << 5) | b)];
    }
    uint32_t Total() const { return m_total; }

  private:
    std::vector<uint32_t> m_counts;
    uint32_t m_total = 0;
};
