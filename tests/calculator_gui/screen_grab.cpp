// Writes a part of the X screen, window frames included, to a PNG file:
// screen_grab OUT.png X Y WIDTH HEIGHT. The end-to-end run takes the pictures
// of the README with it.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 6) return 2;
    const std::string out = argv[1];
    const int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
    const int width = std::atoi(argv[4]), height = std::atoi(argv[5]);
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || width <= 0 || height <= 0) return 2;
    return screen->grabWindow(0, x, y, width, height).save(QString::fromStdString(out), "PNG") ? 0
                                                                                               : 4;
}
