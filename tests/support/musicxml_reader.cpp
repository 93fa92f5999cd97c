/*
 * Reads a score in one pass of a pull parser, with State as the cursor. Notes, backup and forward
 * move the cursor in ticks, addNote and readHarmony store what they find at it, and endMeasure
 * checks the voices and sets it to the next measure. Durations depend on the divisions read so
 * far, so these must come before the notes. On a failure part of the score may already be filled.
 */
#include "tests/support/musicxml_reader.h"

#include <QFile>
#include <QXmlStreamReader>
#include <map>
#include <tuple>

namespace {

constexpr std::int64_t ticksPerQuarter = 384;
constexpr std::int64_t measureTicks = 4 * ticksPerQuarter;
// Semitones above C, indexed by step - 'A'. A and B are the highest because octave numbers change
// at C.
constexpr int naturals[7] = {9, 11, 0, 2, 4, 5, 7};   // A..G

// The defaults stand for elements the note leaves out: voice 1, staff 1, no alteration.
struct NoteFields {
    bool chord = false;
    bool rest = false;
    char step = 0;
    int alter = 0;
    int octave = 0;
    std::int64_t duration = 0;
    bool tieStart = false;
    bool tieStop = false;
    int voice = 1;
    int staff = 1;
    bool accidental = false;
};

struct State {
    ScoreRead* score = nullptr;
    int part = -1;
    // Ticks from the start of the part, as are the other times here.
    std::int64_t position = 0;
    std::int64_t measureStart = 0;
    std::int64_t measureEnd = 0;
    // Where the latest note without a chord mark began; the chord notes after it start there too.
    std::int64_t lastStart = 0;
    // Ticks of notes and rests per voice in the current measure. A forward element adds nothing
    // here, so a voice that skips time with it comes out short.
    std::map<int, std::int64_t> voiceFill;
    // Holds an index and not a pointer, because the vector of notes may move as it grows.
    std::map<std::tuple<int, int, int>, std::size_t> tied;   // (part, voice, pitch) -> note
    int measure = 0;
    int finalBarlineMeasure = -1;
};

std::int64_t ticksOf(const State& state, std::int64_t duration)
{
    // Multiplies before dividing to lose no precision early: a duration of 12 at 24 divisions is
    // 12 * 384 / 24 = 192 ticks. Without divisions the result is 0.
    return state.score->divisions > 0 ? duration * ticksPerQuarter / state.score->divisions : 0;
}

void addNote(State& state, const NoteFields& fields)
{
    const std::int64_t ticks = ticksOf(state, fields.duration);
    const std::int64_t start = fields.chord ? state.lastStart : state.position;
    // Done before rests are dropped below, since a rest takes up time as well. A chord note shares
    // the time of the note before it and must not be counted again.
    if (!fields.chord) {
        state.lastStart = start;
        state.position += ticks;
        state.voiceFill[fields.voice] += ticks;
        state.measureEnd = std::max(state.measureEnd, state.position);
    }
    if (fields.rest || fields.step < 'A' || fields.step > 'G') return;
    // F sharp in octave 4 is 5 * 12 + 5 + 1 = 66.
    const int pitch = (fields.octave + 1) * 12 + naturals[fields.step - 'A'] + fields.alter;
    const auto key = std::make_tuple(state.part, fields.voice, pitch);
    auto& notes = state.score->notes;
    const auto open = state.tied.find(key);
    std::size_t index = notes.size();
    // Lengthens the note already stored, which keeps its start and spelling: two tied quarters
    // become one note of 768 ticks. A tie stop with no open tie is stored as a note of its own.
    if (fields.tieStop && open != state.tied.end()) {
        index = open->second;
        notes[index].duration += ticks;
    } else {
        notes.push_back({state.part, fields.staff, fields.voice, start, ticks, pitch, fields.step, fields.alter,
                         fields.accidental});
    }
    // A note in the middle of a tie has both stop and start and keeps the same index open.
    // Otherwise the entry goes, so that a later note of this pitch is not joined on.
    if (fields.tieStart)
        state.tied[key] = index;
    else if (open != state.tied.end())
        state.tied.erase(open);
}

NoteFields readNote(QXmlStreamReader& xml)
{
    NoteFields fields;
    // Ends at the note's own end tag. Each branch must read its element to the end, or the loop
    // would take a child's end tag for the note's.
    while (xml.readNextStartElement()) {
        const auto name = xml.name();
        if (name == u"chord") {
            fields.chord = true;
            xml.skipCurrentElement();
        } else if (name == u"rest") {
            fields.rest = true;
            xml.skipCurrentElement();
        } else if (name == u"pitch") {
            while (xml.readNextStartElement()) {
                const QString text = xml.readElementText();
                // After readElementText the reader is on the end tag, which still has the
                // element's name.
                if (xml.name() == u"step") fields.step = text.isEmpty() ? 0 : text[0].toLatin1();
                if (xml.name() == u"alter") fields.alter = text.toInt();
                if (xml.name() == u"octave") fields.octave = text.toInt();
            }
        } else if (name == u"duration") {
            fields.duration = xml.readElementText().toLongLong();
        } else if (name == u"tie") {
            (xml.attributes().value("type") == u"start" ? fields.tieStart : fields.tieStop) = true;
            xml.skipCurrentElement();
        } else if (name == u"voice") {
            fields.voice = xml.readElementText().toInt();
        } else if (name == u"staff") {
            fields.staff = xml.readElementText().toInt();
        } else if (name == u"accidental") {
            fields.accidental = true;
            xml.skipCurrentElement();
        } else {
            xml.skipCurrentElement();
        }
    }
    return fields;
}

void readHarmony(QXmlStreamReader& xml, State& state)
{
    HarmonyRead harmony{state.part, 1, state.position, {}, 0, {}, 0, {}, {}};
    // Goes through all depths, since root-step and its like sit inside other elements; atEnd stops
    // the loop when the input breaks off.
    while (!(xml.isEndElement() && xml.name() == u"harmony") && !xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        const auto name = xml.name();
        if (name == u"root-step") harmony.root = xml.readElementText().toStdString() + harmony.root;
        else if (name == u"root-alter") harmony.root += xml.readElementText().toInt() > 0 ? "#" : "b";
        else if (name == u"numeral-root") harmony.numeralRoot = xml.readElementText().toInt();
        else if (name == u"numeral-fifths") harmony.numeralFifths = xml.readElementText().toInt();
        else if (name == u"numeral-mode") harmony.numeralMode = xml.readElementText().toStdString();
        else if (name == u"staff") harmony.staff = xml.readElementText().toInt();
        else if (name == u"kind") {
            // The attribute belongs to the start tag, so it is read before readElementText moves
            // past it.
            harmony.kindText = xml.attributes().value("text").toString().toStdString();
            harmony.kind = xml.readElementText().toStdString();
        }
    }
    state.score->harmonies.push_back(harmony);
}

bool endMeasure(State& state, std::string* error)
{
    // Only voices with a note or rest in this measure have an entry; a measure without any passes.
    for (const auto& [voice, fill] : state.voiceFill) {
        if (fill != measureTicks) {
            *error = "part " + std::to_string(state.part) + " measure " + std::to_string(state.measure) + " voice " +
                     std::to_string(voice) + " holds " + std::to_string(fill) + " ticks";
            return false;
        }
    }
    state.voiceFill.clear();
    // Counted from the measure's start, because a backup may have left the cursor anywhere.
    state.position = state.measureStart + measureTicks;
    return true;
}

}  // namespace

int readMusicXmlFile(const std::string& path, ScoreRead* score, std::string* error)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = "cannot open " + path;
        return 0;
    }
    *score = ScoreRead{};
    State state;
    state.score = score;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        xml.readNext();
        // Handled before end tags are filtered out below.
        if (xml.isEndElement() && xml.name() == u"measure") {
            if (!endMeasure(state, error)) return 0;
            continue;
        }
        if (!xml.isStartElement()) continue;
        const auto name = xml.name();
        if (name == u"score-partwise") score->version = xml.attributes().value("version").toString().toStdString();
        else if (name == u"work-title") score->title = xml.readElementText().toStdString();
        else if (name == u"part-name") score->partNames.push_back(xml.readElementText().toStdString());
        else if (name == u"midi-program") score->midiPrograms.push_back(xml.readElementText().toInt());
        else if (name == u"part") {
            ++state.part;
            // Every part starts again at time 0.
            state.position = 0;
            state.measure = 0;
            state.tied.clear();
        } else if (name == u"measure") {
            ++state.measure;
            if (state.part == 0) score->measures = state.measure;
            state.measureStart = state.position;
            state.measureEnd = state.position;
        } else if (name == u"divisions") score->divisions = xml.readElementText().toInt();
        else if (name == u"fifths") score->fifths = xml.readElementText().toInt();
        else if (name == u"mode") score->mode = xml.readElementText().toStdString();
        else if (name == u"sound" && xml.attributes().hasAttribute("tempo"))
            score->tempo = xml.attributes().value("tempo").toInt();
        else if (name == u"note") addNote(state, readNote(xml));
        else if (name == u"backup" || name == u"forward") {
            const bool back = name == u"backup";
            xml.readNextStartElement();
            const std::int64_t ticks = ticksOf(state, xml.readElementText().toLongLong());
            // After a full 4/4 measure the cursor stands at its end; a backup of 1536 ticks
            // returns it to the start for the next voice.
            state.position += back ? -ticks : ticks;
            xml.skipCurrentElement();
        } else if (name == u"harmony") readHarmony(xml, state);
        else if (name == u"bar-style" && xml.readElementText() == u"light-heavy") state.finalBarlineMeasure = state.measure;
    }
    // Malformed XML also makes atEnd true, so the loop above ends and the error is found here.
    if (xml.hasError()) {
        *error = xml.errorString().toStdString();
        return 0;
    }
    // The latest light-heavy bar line read, in whichever part, must be in a measure with the
    // number of the first part's last one. The initial -1 matches no count.
    score->finalBarline = state.finalBarlineMeasure == score->measures;
    return 1;
}
