// The arithmetic of the tempo table and the three linked inputs. All values
// are 32-bit floats, as the table shows them.
#pragma once

#include <array>
#include <string>

struct Fraction {
    float numerator;
    float denominator;
};

// Reads "3/4 - 6/8" as 3 over 4: the first number, then the number after the
// first "/"; parts that are not positive become 1.
Fraction parseFraction(const std::wstring& text);

// Length in ms of a whole note (four beats) at the tempo the table uses: a
// negative or not-a-number tempo counts as 120 and 0 as 1.
float wholeNoteMs(float tempo);

struct CellOptions {
    bool frequencies = false; // hertz instead of milliseconds
    bool keepDecimals = false;
    int precision = 2;
};

// The Normal, Dotted and Triplet texts of one row. wholeMs: wholeNoteMs;
// measure: the share of a whole note that one measure takes; note: the row's
// note length as a share of a measure.
std::array<std::wstring, 3> rowCells(float wholeMs, float measure, float note,
                                     const CellOptions& options);

// Quarter-note beats in one measure of the signature.
float beatsPerMeasure(const std::wstring& signature);

// A tempo of exactly 0 is written as 1 by the input writers.
float writableTempo(float tempo);
