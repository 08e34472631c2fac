// Renders sliders with the default pictures, enlarged three times, into a PNG (default:
// slider_screenshot.png in the current folder): a horizontal one, a horizontal one with
// the focus and its thumb held down, and a vertical one.
#include <QApplication>
#include <QMouseEvent>

#include "slider.h"
#include "slider_thumb.h"

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                    : QStringLiteral("slider_screenshot.png");

    QWidget window;
    window.resize(260, 160);
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(192, 192, 192));
    palette.setColor(QPalette::WindowText, Qt::black);
    window.setPalette(palette);

    auto *horizontal = new TSlider(&window);
    horizontal->setGeometry(10, 10, 180, 40);
    horizontal->SetValue(30);

    auto *held = new TSlider(&window);
    held->setGeometry(10, 60, 180, 40);
    held->SetValue(70);

    auto *vertical = new TSlider(&window);
    vertical->SetOrientation(TSlider::soVertical);
    vertical->setGeometry(200, 10, 40, 140);
    vertical->SetValue(60);

    window.show();
    window.activateWindow();
    app.processEvents();
    TSliderThumb *thumb = held->ThumbControl();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), thumb->mapToGlobal(QPointF(2, 2)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(thumb, &press);
    app.processEvents();

    const QImage shot = window.grab().toImage();
    const QImage big = shot.scaled(shot.size() * 3, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return big.save(output) ? 0 : 1;
}
