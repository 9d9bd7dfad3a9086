/*
 * Turns a tempo and a time signature into the texts of the tempo table. wholeNoteMs gives the
 * length of four beats. rowCells scales that length by a measure share and a note length, then
 * formats three variants, either as milliseconds or as hertz. parseFraction reads the signature
 * for beatsPerMeasure. None of the functions keeps state.
 */
#include "TempoTable.h"

#include "IniText.h"
#include "NumberText.h"

#include <cmath>

Fraction parseFraction(const std::wstring& text) {
    float numerator = 0, denominator = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        // The numerator is read only while it is still 0, so a later digit is skipped once it is
        // set. With "3/4", '3' sets 3, '/' reads the 4 after it, and the digit '4' is then passed
        // over.
        if (c >= L'0' && c <= L'9' && numerator == 0)
            numerator = static_cast<float>(readInt32(text.substr(i)));
        else if (c == L'/' && denominator == 0)
            denominator = static_cast<float>(readInt32(text.substr(i + 1)));
    }
    // The negated test also turns NaN into 1.
    if (!(numerator > 0)) numerator = 1;
    if (!(denominator > 0)) denominator = 1;
    return {numerator, denominator};
}

float wholeNoteMs(float tempo) {
    // NaN fails the test and becomes 120. The 0 case goes to 1 below, which keeps the division
    // finite.
    if (!(tempo >= 0)) tempo = 120;
    if (tempo == 0) tempo = 1;
    // Seconds per beat, times 1000 for ms, times 4 beats: at 120 this is 0.5 × 1000 × 4 = 2000 ms.
    return 60 / tempo * 1000 * 4;
}

std::array<std::wstring, 3> rowCells(float wholeMs, float measure, float note,
                                     const CellOptions& options) {
    if (wholeMs == 0) wholeMs = 1;
    if (note == 0) note = 1;
    int p = options.precision;
    const float base = options.frequencies ? 1000 / (wholeMs * note) : wholeMs * note;
    // Small values get more decimals so that they do not show as 0.
    if (!(base >= 0.01)) ++p;
    // Below 0.01 both tests apply, which adds two decimals.
    if (!(base >= 0.1)) ++p;
    const float dotted = 1.5f;
    const float triplet = 0.6666667f;
    std::array<float, 3> values;
    // With wholeMs 2000, measure 1 and note 0.25, this is 500 ms, so dotted is 750 and triplet is
    // about 333.33.
    const float normal = measure * wholeMs * note;
    if (options.frequencies) {
        // Each cell is the frequency whose period the same cell shows in ms.
        values[0] = base / measure;
        values[1] = values[0] / dotted;
        values[2] = values[0] / triplet;
    } else {
        values[0] = normal;
        values[1] = normal * dotted;
        values[2] = normal * triplet;
    }
    std::array<std::wstring, 3> texts;
    for (size_t i = 0; i < 3; ++i) {
        std::wstring t = formatFixed(values[i], p);
        if (!options.keepDecimals) trimNumber(t);
        texts[i] = t;
    }
    return texts;
}

float beatsPerMeasure(const std::wstring& signature) {
    const Fraction f = parseFraction(signature);
    // denominator × 0.25 is the beat unit in quarters: 6/8 gives 6 / 2 = 3.
    return f.numerator / (f.denominator * 0.25f);
}

float writableTempo(float tempo) { return tempo == 0 ? 1 : tempo; }
