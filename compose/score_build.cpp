/*
 * Composes one piece from start to finish. composeScore seeds the generator, stores the caller's
 * choices in the global composition and passes it to buildScore. The stages there work on that
 * same object in turn, the melody being written before harmony, accompaniment and key.
 */
#include "compose/accompaniment.h"
#include "compose/harmony.h"
#include "compose/key_mode.h"
#include "compose/measure_generators.h"
#include "compose/phrase_plans.h"
#include "compose/pipeline.h"
#include "core/core.h"

void buildCandidatePitches()
{
    std::int32_t pitch = 60;
    // Consecutive semitones from middle C: 60, 61, 62 and so on.
    for (CandidatePitch& candidate : CandidatePitches) candidate.pitch = pitch++;
}

void composeScore(std::int32_t keyPosition, std::int32_t mode, std::int32_t style, std::int32_t melodyProgram,
                  std::int32_t accompanimentProgram)
{
    seedGenerator();
    buildCandidatePitches();
    composition.keyPosition = keyPosition;
    composition.mode = mode;
    composition.style = style;
    composition.melodyProgram = melodyProgram;
    composition.accompanimentProgram = accompanimentProgram;
    // composition is never cleared, so the previous piece's value would otherwise carry over.
    composition.previousPitch = -1;
    buildScore(composition);
}

void buildScore(Composition& piece)
{
    piece.measureCount = measuresPerPiece;
    drawPhrasePlan();
    fillMeasures(piece);
    // Must precede writeMelodyTrack, which finds its measures through this order.
    for (std::int32_t i = 0; i < measuresPerPiece; ++i) piece.measureOrder[i] = i;
    writeMelodyTrack(piece);
    harmonise(piece);
    writeAccompaniment(piece);
    applyKeyAndMode(piece);
}

void writeMelodyTrack(Composition& piece)
{
    Track& melody = piece.tracks[0];
    // Runs on across measures: at most 16 * 8 = 128 notes, within trackCapacity (640).
    std::int32_t n = 0;
    for (std::int32_t position = 0; position < measuresPerPiece; ++position) {
        const Measure& measure = soundingMeasure(piece, position);
        const std::int32_t cadenceFlag = piece.measureKinds[position] == FinalCadence ? 1 : 0;
        for (std::int32_t k = 0; k < measure.noteCount; ++k)
            melody.notes[n++] = ScoreNote{static_cast<std::uint8_t>(measure.notes[k].pitch), measure.notes[k].duration,
                                          melodyVelocity, cadenceFlag};
    }
    melody.noteCount = n;
}
