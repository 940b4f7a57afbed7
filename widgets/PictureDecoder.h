#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

// Reads picture files scaled to a box on the picture loader's own thread:
// the file is decoded at the smaller size where the format can (JPEG scales
// while decoding), so a camera photo never exists whole in memory.
class PictureDecoder : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The size a picture of the given size is read at to fill the box: the
    // box, or the picture's own size where that is smaller. A box of a width
    // and no height (QSize(width, 0)) keeps the picture's proportions: the
    // width, or the picture's own where that is smaller.
    static QSize scaledSize(const QSize &pictureSize, const QSize &box);
    // Whether the file is a JPEG that ends before its end marker: a
    // download cut short (a school that sent half of it as the whole). Qt
    // reads such a file as a whole picture, its missing rows grey.
    static bool endsShort(const QString &path);

public slots:
    void decode(const QString &key, const QString &path, const QSize &box);

signals:
    // A null image when the file is missing, is no picture or ends short.
    void decoded(const QString &key, const QImage &image);
};
