// (.cxx so that the library build, which takes every .cpp, leaves this tool out)
// Renders every SVG below the given folder into a PNG of the SVG's own size
// at the same relative path below the output folder:
//   g++ -fPIC render.cxx $(pkg-config --cflags --libs Qt5Svg Qt5Gui) -o render
//   QT_QPA_PLATFORM=offscreen ./render $PWD/src $PWD   (absolute folders)
#include <QDir>
#include <QDirIterator>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QDir in(QString::fromLocal8Bit(argv[1]));
    const QDir out(QString::fromLocal8Bit(argv[2]));
    QDirIterator it(in.path(), {QStringLiteral("*.svg")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString svg = it.next();
        QSvgRenderer renderer(svg);
        QImage image(renderer.defaultSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        QString rel = in.relativeFilePath(svg);
        rel.chop(4);
        const QString png = out.filePath(rel + QStringLiteral(".png"));
        QDir().mkpath(QFileInfo(png).path());
        if (!image.save(png))
            return 1;
    }
    return 0;
}
