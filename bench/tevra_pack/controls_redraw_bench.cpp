// One redraw of each drawn list control at a typical size, drawn by the
// host's Cairo device context through the module file: the list box at
// 200 x 400 with 100 items, and the popup menu's face at 120 x 24. The goal
// is well inside a 60 Hz frame: under a sixteenth of 16.7 ms each.
#include <benchmark/benchmark.h>

#include "gui_control.h"

namespace {

using tevra_test::Control;
using tevra_test::Pixels;

void BM_ListboxRedraw(benchmark::State& state) {
    Control box(L"Tevra-Listbox");
    box.arrange(200, 400);
    box.set("ItemList", "range 0,99");
    box.set("Choice", "49"); // scrolls to rows 30 to 49, the last one chosen
    Pixels pixels{200, 400};
    for (auto _ : state) box.render(pixels);
}
BENCHMARK(BM_ListboxRedraw)->Unit(benchmark::kMicrosecond);

// A list of two billion items scrolled near its end costs the rows shown.
void BM_ListboxRedrawHugeRange(benchmark::State& state) {
    Control box(L"Tevra-Listbox");
    box.arrange(200, 400);
    box.set("ItemList", "range 1,2000000000");
    box.set("Choice", "1999999990");
    Pixels pixels{200, 400};
    for (auto _ : state) box.render(pixels);
}
BENCHMARK(BM_ListboxRedrawHugeRange)->Unit(benchmark::kMicrosecond);

void BM_PopupMenuRedraw(benchmark::State& state) {
    Control popup(L"Tevra-Popup Menu", {.skin = TEVRA_TEST_SKIN, .graphicsHost = true});
    popup.arrange(120, 24);
    popup.set("DisplayText", "Sawtooth");
    Pixels pixels{120, 24};
    for (auto _ : state) popup.render(pixels);
}
BENCHMARK(BM_PopupMenuRedraw)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
