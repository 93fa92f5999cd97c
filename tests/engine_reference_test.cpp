// A second composer, written apart from the engine in one straight line of
// plain arrays, fed the same generator values: the two must write the same
// plan, measures, kinds, chords and four tracks, for every style, key and
// mode. A draw taken out of turn anywhere shifts everything after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "compose/compose_testing.h"
#include "core/core_testing.h"

namespace {

// Parallel arrays, valid up to count for pitch and duration. Durations are in ticks, 384 to a
// quarter and 1536 to a measure, and pitch 0 is a rest. beat and degree hold one entry for each of
// the four beats, however many notes there are.
struct RefMeasure {
    int count = 0;
    std::array<int, 8> pitch{};
    std::array<int, 8> duration{};
    std::array<int, 4> beat{};
    std::array<int, 4> degree{};
};

// The defaulted comparison covers all four fields, so comparing two tracks also checks velocity
// and flag.
struct RefNote {
    int pitch;
    int duration;
    int velocity;
    int flag;
    bool operator==(const RefNote&) const = default;
};

// One object composes one piece: compose appends to the tracks and never resets the draw position
// or the failure flag.
struct Reference {
    std::vector<std::int32_t> values;
    // Counts draws without wrapping, so it can be compared with the engine's own count afterwards.
    std::size_t next = 0;
    bool failed = false;  // a draw or a table lookup the engine would report

    std::array<RefMeasure, 16> store{};
    // 0 is a free measure, 1 an opening, 2 a half cadence and 3 a final cadence.
    std::array<int, 16> kind{};
    // The pitch that the next free measure must stay near; -1 means that nothing has been composed
    // and there is no limit.
    int previous = -1;
    std::array<std::array<int, 4>, 16> grid{};
    std::array<std::vector<RefNote>, 4> tracks;

    int below(int n)
    {
        const int r = values[next++ % values.size()];
        // Multiplying as unsigned wraps without undefined behaviour. Converting back to signed
        // turns a product of 2 to the 31st or more negative, which the check below catches.
        const auto product = static_cast<std::int32_t>(static_cast<std::uint32_t>(n) * static_cast<std::uint32_t>(r));
        const int result = static_cast<int>(product / 32768.0);
        // A range of 0 fails here too, since the result 0 is not below it.
        if (result < 0 || result >= n) failed = true;
        return result;
    }

    static int step(int pitch)
    {
        constexpr int scale[12] = {60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79};
        for (int s = 0; s < 12; ++s)
            if (scale[s] == pitch) return s;
        return -1;
    }

    static int sum(const RefMeasure& m)
    {
        int total = 0;
        for (int i = 0; i < m.count; ++i) total += m.duration[i];
        return total;
    }

    // operator 0 repeat, 1 step up, 2 skip up
    void split(RefMeasure& m, int k, int up)
    {
        // Only a quarter can be split, so the two eighths of an earlier split stay as they are.
        if (k >= m.count || m.duration[k] != 384) return;
        // A rest after the note blocks the split; the last note has no successor to test.
        if (k != m.count - 1 && m.pitch[k + 1] == 0) return;
        const int s = step(m.pitch[k]);
        int second = m.pitch[k];
        constexpr int scale[12] = {60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79};
        // With s at least 1, a rest or a pitch off the scale (-1) and the lowest pitch 60 (0) are
        // repeated instead. 62 has s = 1, so a step gives 64 and a skip 65. The upper limits keep
        // the lookup inside the twelve entries.
        if (up == 1 && s >= 1 && s <= 10) second = scale[s + 1];
        if (up == 2 && s >= 1 && s <= 9) second = scale[s + 2];
        // Runs from the end so that no note is overwritten before it has moved. For k = 1 of four
        // notes, 3 moves to 4 and 2 to 3, which frees slot 2.
        for (int i = m.count; i > k + 1; --i) {
            m.pitch[i] = m.pitch[i - 1];
            m.duration[i] = m.duration[i - 1];
        }
        m.count += 1;
        m.duration[k] = 192;
        m.pitch[k + 1] = second;
        m.duration[k + 1] = 192;
        // Two eighths replace one quarter, so a sound measure still sums to 1536. beat is left
        // alone, and the chord under the split note does not change.
        if (sum(m) != 1536) failed = true;
    }

    void merge(RefMeasure& m, int k)
    {
        // The length is checked before the refusals, so a wrong sum is a failure even where
        // nothing would be merged.
        if (sum(m) != 1536) failed = true;
        if (k + 1 >= m.count || m.duration[k] != 384 || m.duration[k + 1] != 384) return;
        int t = 0;
        for (int i = 0; i <= k; ++i) t += m.duration[i];
        // t is the tick at which note k ends. For k = 1 of four quarters it is 768, which puts the
        // note on beat 1. Beat 3 cannot occur, because a quarter still follows.
        const int b = t == 384 ? 0 : t == 768 ? 1 : t == 1152 ? 2 : -1;
        if (b < 0) {
            failed = true;
            return;
        }
        m.duration[k] = 768;
        // The second beat takes over the pitch of the first, so the chord there follows the held
        // note: beats 62 64 65 67 with k = 1 become 62 64 64 67.
        m.beat[b + 1] = m.beat[b];
        for (int i = k + 1; i + 1 < m.count; ++i) {
            m.pitch[i] = m.pitch[i + 1];
            m.duration[i] = m.duration[i + 1];
        }
        m.count -= 1;
    }

    void rest(RefMeasure& m, int k)
    {
        if (k >= m.count || m.duration[k] != 384) return;
        if (k != 0 && m.duration[k - 1] != 384) return;
        // Duration and beat pitch stay, so the measure keeps its length and the accompaniment
        // still has a pitch to take its chord from.
        m.pitch[k] = 0;
    }

    // Row: operator (0 repeat, 1 step, 2 skip, 3 merge, 4 rest), note index.
    void vary(RefMeasure& m, int range, const std::vector<std::array<int, 2>>& rows)
    {
        // The draw is taken even when no row answers to it; leaving it out would shift everything
        // drawn later.
        const int r = below(range);
        if (r >= static_cast<int>(rows.size())) return;
        const auto [op, k] = rows[r];
        // Operators 0 to 2 double as the step count that split expects.
        if (op <= 2) split(m, k, op);
        if (op == 3) merge(m, k);
        if (op == 4) rest(m, k);
    }

    static int lastSounding(const RefMeasure& m)
    {
        for (int i = m.count - 1; i >= 0; --i)
            if (m.pitch[i] != 0) return m.pitch[i];
        return 0;
    }

    void openingMeasure(int position)
    {
        kind[position] = 1;
        RefMeasure& m = store[position];
        m.count = 4;
        constexpr int firsts[3] = {60, 64, 67};
        constexpr int others[6] = {60, 62, 64, 65, 67, 69};
        // The order of draws is part of the result: first pitch, three further pitches, then the
        // variation.
        m.pitch[0] = firsts[below(3)];
        for (int i = 1; i < 4; ++i) m.pitch[i] = others[below(6)];
        for (int i = 0; i < 4; ++i) {
            m.duration[i] = 384;
            m.beat[i] = m.pitch[i];
            const int p = m.pitch[i];
            m.degree[i] = p == 60 || p == 64 ? 1 : p == 62 || p == 65 || p == 69 ? 4 : 5;
        }
        // Reading this before the variation makes no difference, because the opening rows touch
        // notes 0 to 2 only and the last pitch stays.
        previous = m.pitch[3];
        vary(m, 20, {{0, 1}, {0, 2}, {1, 1}, {1, 2}, {1, 0}, {2, 1}, {2, 2}});
    }

    void freeMeasure(int position)
    {
        RefMeasure& m = store[position];
        m.count = 4;
        for (int i = 0; i < 4; ++i) {
            std::vector<int> allowed;
            for (int p = 60; p <= 67; ++p) {
                // All four notes are measured against the same earlier pitch, not against each
                // other. After 60 all of 62, 64, 65 and 67 are within 8; after 72 only 64, 65 and
                // 67 are, so the range of the draw shrinks to three.
                const bool near = previous == -1 || (p > previous ? p - previous : previous - p) <= 8;
                if (near && step(p) >= 0 && p != 60 && p != 72) allowed.push_back(p);
            }
            if (allowed.empty()) {
                failed = true;
                return;
            }
            m.pitch[i] = allowed[below(static_cast<int>(allowed.size()))];
            m.duration[i] = 384;
            m.beat[i] = m.pitch[i];
        }
        // The rest comes first, while all four notes are still quarters. The last row is listed
        // twice, which doubles the chance of a rest at the end.
        vary(m, 15, {{4, 0}, {4, 1}, {4, 2}, {4, 3}, {4, 3}});
        const std::vector<std::array<int, 2>> main = {{0, 1}, {0, 2}, {1, 1}, {1, 2}, {1, 0},
                                                      {1, 1}, {2, 1}, {2, 2}, {3, 1}, {3, 2}};
        vary(m, 20, main);
        vary(m, 20, main);
        // A variation may have silenced or split the last quarter, so the pitch is read from the
        // finished notes.
        previous = lastSounding(m);
        if (previous == 0) failed = true;
        kind[position] = 0;
    }

    // pitches (three) and degrees (four) per pattern
    void cadence(int position, bool final)
    {
        static const std::vector<std::array<int, 7>> finals = {
            {62, 62, 60, 2, 5, 1, 1}, {64, 62, 60, 1, 5, 1, 1}, {74, 71, 72, 2, 5, 1, 1},
            {69, 71, 72, 4, 5, 1, 1}, {72, 71, 72, 1, 5, 1, 1}};
        static const std::vector<std::array<int, 7>> halves = {
            {65, 64, 62, 4, 1, 5, 5}, {64, 60, 62, 1, 1, 5, 5}, {62, 60, 71, 2, 1, 5, 5},
            {69, 72, 71, 4, 1, 5, 5}, {72, 72, 71, 1, 4, 5, 5}, {62, 64, 60, 5, 1, 4, 4}};
        const auto& table = final ? finals : halves;
        kind[position] = final ? 3 : 2;
        // Takes the measure just before, which may be a copy, instead of previous, which copies do
        // not update. Position 0 has no such measure; every plan opens with 100.
        const int p = lastSounding(store[position - 1]);
        if (p == 0) failed = true;
        int best = 1000;
        for (const auto& row : table) best = std::min(best, row[0] > p ? row[0] - p : p - row[0]);
        std::vector<int> tied;
        // Ties are gathered in table order, because the draw picks by position. A half cadence
        // after 67 is 2 away from both 65 and 69, so rows 0 and 3 share a draw of two. A single
        // candidate still costs a draw.
        for (int i = 0; i < static_cast<int>(table.size()); ++i)
            if ((table[i][0] > p ? table[i][0] - p : p - table[i][0]) == best) tied.push_back(i);
        const auto& row = table[tied[below(static_cast<int>(tied.size()))]];
        RefMeasure& m = store[position];
        m.count = 3;
        m.pitch = {row[0], row[1], row[2]};
        m.duration = {384, 384, 768};
        for (int b = 0; b < 4; ++b) m.degree[b] = row[3 + b];
        previous = row[2];
    }

    void compose(int keyPosition, int mode, int style)
    {
        // 0 to 14 copies the measure at that earlier position, 100 is an opening, 200 a free
        // measure, 1000 a half cadence and 2000 a final one. The copies point backwards only, so
        // their source is already written.
        static const int plans[3][16] = {
            {100, 200, 200, 1000, 100, 1, 2, 2000, 100, 200, 200, 1000, 100, 9, 10, 2000},
            {100, 200, 200, 1000, 0, 1, 200, 2000, 100, 1, 2, 1000, 8, 9, 10, 2000},
            {100, 200, 200, 1000, 100, 200, 200, 2000, 100, 1, 2, 1000, 100, 1, 200, 2000}};
        const int* plan = plans[below(3)];
        for (int i = 0; i < 16 && !failed; ++i) {
            const int c = plan[i];
            if (c >= 0 && c <= 14) {
                // previous is not touched, so the next free measure is still measured against the
                // last one that was composed, not against the copy.
                store[i] = store[c];
                kind[i] = kind[c];  // the engine's choice for a repeat: the kind of its source
            } else if (c == 1000 || c == 2000) {
                cadence(i, c == 2000);
            } else if (c == 100) {
                openingMeasure(i);
            } else {
                freeMeasure(i);
            }
        }
        if (failed) return;

        for (int i = 0; i < 16; ++i)
            for (int k = 0; k < store[i].count; ++k)
                tracks[0].push_back({store[i].pitch[k], store[i].duration[k], 127, kind[i] == 3 ? 1 : 0});

        constexpr int stepDegree[12] = {1, 5, 1, 4, 1, 4, 5, 1, 5, 1, 4, 5};
        // Free measures take their chords from the beat pitches, which keep a pitch under rests
        // and so always have a step. The mapping differs from the opening's: a beat on 62 gives
        // degree 5 here but 4 there.
        for (int i = 0; i < 16; ++i)
            for (int b = 0; b < 4; ++b)
                grid[i][b] = kind[i] == 0 ? stepDegree[step(store[i].beat[b])] : store[i].degree[b];

        // Semitones above the register, by degree; row 0 is filler so that degrees index directly.
        // Degree 5 over 48 gives 55, 59 and 62.
        constexpr int tones[8][3] = {{0, 0, 0},   {0, 4, 7},   {2, 5, 9},   {4, 7, 11},
                                     {5, 9, 12},  {7, 11, 14}, {9, 12, 16}, {11, 14, 17}};
        // Declared outside the loop because the final cadence sounds in whatever register was used
        // last: 48 in styles 0 and 2, but 60 in style 1, whose fourth beat leaves it there.
        int reg = 48;
        // Each call adds one entry to all three voices, a rest where the tone index is negative,
        // so the voices stay equally long.
        auto slot = [&](int d, int r, int v1, int v2, int v3, int duration, int flag) {
            const int tone[3] = {v1, v2, v3};
            for (int v = 0; v < 3; ++v)
                tracks[1 + v].push_back({tone[v] < 0 ? 0 : r + tones[d][tone[v]], duration, 96, flag});
        };
        for (int i = 0; i < 16; ++i) {
            if (kind[i] == 3) {
                // Three slots of 384, 384 and 768 ticks follow the cadence's melody, so the fourth
                // degree is not sounded.
                for (int b = 0; b < 3; ++b) slot(grid[i][b], reg, 0, 1, 2, b == 2 ? 768 : 384, 1);
                continue;
            }
            for (int b = 0; b < 4; ++b) {
                const int d = grid[i][b];
                if (style == 0) slot(d, 48, 0, 1, 2, 384, 0);
                if (style == 1) {
                    reg = b == 0 ? 48 : 60;
                    if (b == 0) slot(d, reg, 0, -1, -1, 384, 0);
                    else slot(d, reg, 0, 1, 2, 384, 0);
                }
                if (style == 2) {
                    // Lowest, highest, middle, highest: degree 1 plays 48, 55, 52, 55 in the first
                    // voice while the other two rest.
                    constexpr int line[4] = {0, 2, 1, 2};
                    slot(d, 48, line[b], -1, -1, 384, 0);
                }
            }
        }

        constexpr int offsets[15] = {-1, -6, 1, -4, 3, -2, 5, 0, 7, 2, -3, 4, -1, 6, 1};
        const int offset = offsets[keyPosition + 7];
        for (auto& track : tracks)
            for (RefNote& note : track) {
                if (note.pitch == 0) continue;
                if (mode == 1) {
                    // The minor mapping works on untransposed pitches, so it must come before the
                    // offset. It turns 60 into 57, 64 into 60 and 71 into 67; in a final cadence
                    // that 67 is then raised to 68.
                    const int down = note.pitch % 12 == 4 || note.pitch % 12 == 9 || note.pitch % 12 == 11 ? 4 : 3;
                    note.pitch -= down;
                    if (note.flag == 1 && (note.pitch % 12 == 5 || note.pitch % 12 == 7)) note.pitch += 1;
                }
                note.pitch = (note.pitch + offset) & 0xFF;
            }
    }
};

std::vector<RefNote> notesOf(const Track& track)
{
    std::vector<RefNote> notes;
    for (std::int32_t i = 0; i < track.noteCount; ++i)
        notes.push_back({track.notes[i].pitch, track.notes[i].duration, track.notes[i].velocity, track.notes[i].cadenceFlag});
    return notes;
}

struct Setting {
    int keyPosition;
    int mode;
    int style;
};

TEST(ReferenceComposer, AgreesWithTheEngineDrawForDraw)
{
    // Every key position of the major keys and of the minor ones (-7 to 4),
    // each in turn with every style.
    std::vector<Setting> settings;
    // Fifteen major and twelve minor keys make 27 settings. The style given here is a placeholder
    // that the piece loop replaces.
    for (int keyPosition = -7; keyPosition <= 7; ++keyPosition) settings.push_back({keyPosition, 0, 0});
    for (int keyPosition = -7; keyPosition <= 4; ++keyPosition) settings.push_back({keyPosition, 1, 0});
    const int settingCount = static_cast<int>(settings.size());
    // The fixed seed repeats the same pieces on every run with a given standard library.
    std::mt19937 source(20261222);
    std::uniform_int_distribution<std::int32_t> generatorValue(0, 32767);
    int compared = 0;
    for (int piece = 0; piece < 600; ++piece) {
        Setting setting = settings[piece % settingCount];
        // The style moves on after each full pass over the settings: piece 0 and piece 27 share a
        // key, with styles 0 and 1.
        setting.style = (piece / settingCount) % 3;
        SCOPED_TRACE(testing::Message() << "piece " << piece << " key " << setting.keyPosition << " mode "
                                        << setting.mode << " style " << setting.style);
        Reference reference;
        // A piece takes at most 1 + 16 x 7 = 113 draws, so the wrap-around in below is not
        // reached.
        reference.values.resize(400);
        for (std::int32_t& value : reference.values) value = generatorValue(source);
        // The reference goes first, so that a failure is caught here before the engine would
        // report it fatally.
        reference.compose(setting.keyPosition, setting.mode, setting.style);
        ASSERT_FALSE(reference.failed) << "the engine would have ended here";

        const std::int64_t before = generatorValuesTaken();
        scriptGeneratorForTest(reference.values.data(), static_cast<std::int32_t>(reference.values.size()));
        composeScore(setting.keyPosition, setting.mode, setting.style, 0, 0);
        scriptGeneratorForTest(nullptr, 0);

        // Catches a surplus draw at the very end, which would leave no trace in the notes.
        EXPECT_EQ(generatorValuesTaken() - before, static_cast<std::int64_t>(reference.next));
        for (int i = 0; i < 16; ++i) {
            SCOPED_TRACE(i);
            const Measure& m = measureStore[i];
            ASSERT_EQ(m.noteCount, reference.store[i].count);
            for (int k = 0; k < m.noteCount; ++k) {
                EXPECT_EQ(m.notes[k].pitch, reference.store[i].pitch[k]) << "note " << k;
                EXPECT_EQ(m.notes[k].duration, reference.store[i].duration[k]) << "note " << k;
            }
            // A cadence's beat pitches and a free measure's chords are never read.
            if (reference.kind[i] != 2 && reference.kind[i] != 3) {
                EXPECT_EQ(m.beatPitches, reference.store[i].beat);
            }
            if (reference.kind[i] != 0) {
                EXPECT_EQ(m.chordDegrees, reference.store[i].degree);
            }
            EXPECT_EQ(composition.measureKinds[i], reference.kind[i]);
            for (int b = 0; b < 4; ++b) EXPECT_EQ(composition.chordGrid[i][b], reference.grid[i][b]) << "beat " << b;
        }
        EXPECT_EQ(composition.previousPitch, reference.previous);
        for (int t = 0; t < 4; ++t) {
            SCOPED_TRACE(testing::Message() << "track " << t);
            EXPECT_TRUE(notesOf(composition.tracks[t]) == reference.tracks[t]);
        }
        ++compared;
    }
    EXPECT_EQ(compared, 600);
}

}  // namespace
