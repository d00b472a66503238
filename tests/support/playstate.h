#pragma once

// A save state as the game leaves it in play, with no finding of the check, for the suites of the
// command line and of the Check window.

#include "tests/support/testsupport.h"

#include <QList>
#include <QPair>

namespace TestSupport {

// A NESticle state as the game leaves it in play: Experience 1000, levels 5/4/3, Shield and Jump,
// 6 magic and 5 heart containers, Candle, Glove and Raft, the crystals of palaces 1 and 2 placed
// and 4 left, 2 keys, the Upward Stab with a story flag, 3 lives, 90 magic and 150 life points,
// the Trophy, Bagu's note, 2 continues, the first quest and the name LINK. Every other byte is a
// pattern, so that a stray write shows.
inline QByteArray consistentState()
{
    QByteArray bytes = patternedSaveState(0x2800);
    const std::initializer_list<std::pair<qint64, quint8>> play{
        {0x2775, 0x03}, {0x2776, 0xE8}, {0x2777, 5},    {0x2778, 4},    {0x2779, 3},    {0x277B, 1},
        {0x277C, 1},    {0x277D, 0},    {0x277E, 0},    {0x277F, 0},    {0x2780, 0},    {0x2781, 0},
        {0x2782, 0},    {0x2783, 6},    {0x2784, 5},    {0x2785, 1},    {0x2786, 1},    {0x2787, 1},
        {0x2788, 0},    {0x2789, 0},    {0x278A, 0},    {0x278B, 0},    {0x278C, 0},    {0x278D, 1},
        {0x278E, 2},    {0x278F, 0},    {0x2790, 0},    {0x2791, 0},    {0x2792, 0},    {0x2793, 2},
        {0x2794, 4},    {0x2796, 0x05}, {0x2700, 3},    {0x2773, 90},   {0x2774, 150},  {0x2798, 0x13},
        {0x2799, 0x40}, {0x279A, 0x0A}, {0x279B, 0x00}, {0x279C, 0x00}, {0x279D, 0x00}, {0x279F, 2},
        {0x27A0, 0},    {0x27A1, 0xE5}, {0x27A2, 0xE2}, {0x27A3, 0xE7}, {0x27A4, 0xE4}, {0x27A5, 0xF4},
        {0x27A6, 0xF4}, {0x27A7, 0xF4}, {0x27A8, 0xF4},
    };
    return withBytes(bytes, play);
}

/// Bytes at offsets, as a table's column holds them.
using Changes = QList<QPair<qint64, quint8>>;

inline QByteArray changed(QByteArray bytes, const Changes &changes)
{
    for (const auto &[offset, value] : changes)
        bytes[offset] = static_cast<char>(value);
    return bytes;
}

} // namespace TestSupport
