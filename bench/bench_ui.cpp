// The cost of one globe frame at the brand layout's largest size (420 px), drawn into an image
// as the raster paint engine draws a widget. Run with QT_QPA_PLATFORM=offscreen.
#include "brand/GlobePainter.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace quindle;

namespace {

void globeFrame(benchmark::State& state, GlobeFrame frame)
{
    QImage target(420, 420, QImage::Format_ARGB32_Premultiplied);
    GlobePainter painter;
    for (auto _ : state) {
        // A new view centre every frame, as while drifting, so nothing but the sphere is reused.
        frame.centre.longitude += 0.5;
        target.fill(Qt::transparent);
        QPainter p(&target);
        painter.paint(p, QRectF(0, 0, 420, 420), frame);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

void whiteOnBlueDrifting(benchmark::State& state)
{
    globeFrame(state, {.centre = {30, 10}, .ink = GlobeInk::whiteOnBlue});
}
void blueOnWhiteConnected(benchmark::State& state)
{
    globeFrame(
        state,
        {.centre = {36.86, 2.35}, .place = GeoPoint{48.86, 2.35}, .connected = true, .ink = GlobeInk::blueOnWhite});
}

} // namespace

BENCHMARK(whiteOnBlueDrifting)->Unit(benchmark::kMillisecond);
BENCHMARK(blueOnWhiteConnected)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
