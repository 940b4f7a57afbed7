#ifndef IMAGEFORMATPARAMS_H
#define IMAGEFORMATPARAMS_H

#include <QImage>
#include <cstdint>

// The settings of WidgetImgSource. The format is a QImage::Format value:
// QImage::Format_RGB888 or QImage::Format_RGBA8888.
struct ImageFormatParams
{
    int32_t format = QImage::Format_RGBA8888;
    int32_t fps = 15;
    int32_t width = 700;
    int32_t height = 400;
};

#endif // IMAGEFORMATPARAMS_H
