#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
// Draws the four kind icons and the program's icon, 64x64 with a transparent background,
// and the program's icon for the hicolor theme (hicolor/NxN/apps/tovaro.png).
static QImage canvas() { QImage i(64, 64, QImage::Format_ARGB32); i.fill(Qt::transparent); return i; }
static void drawTovaro(QImage &img) {
    QPainter p(&img); p.setRenderHint(QPainter::Antialiasing);
    p.scale(img.width() / 64.0, img.height() / 64.0);
    auto pen = [](QPainter &p, QColor c, qreal w) { p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)); };
    const QPointF at[4] = {{15, 15}, {49, 15}, {15, 49}, {49, 49}};
    const QColor colour[4] = {QColor(242, 170, 76), QColor(110, 200, 140), QColor(120, 170, 240), QColor(230, 110, 120)};
    pen(p, QColor(40, 60, 90), 3.5);
    for (int i = 0; i < 4; ++i) for (int j = i + 1; j < 4; ++j) p.drawLine(at[i], at[j]);
    for (int i = 0; i < 4; ++i) { pen(p, colour[i].darker(170), 2.5); p.setBrush(colour[i]); p.drawEllipse(at[i], 11, 11); }
}
int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    const QString dir = argv[1];
    auto pen = [](QPainter &p, QColor c, qreal w) { p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)); };
    { // Person: head and shoulders
        QImage img = canvas(); QPainter p(&img); p.setRenderHint(QPainter::Antialiasing);
        pen(p, QColor(120, 70, 20), 2.5); p.setBrush(QColor(242, 170, 76));
        p.drawEllipse(QPointF(32, 21), 12, 13);
        QPainterPath body; body.moveTo(10, 60); body.cubicTo(10, 40, 20, 36, 32, 36); body.cubicTo(44, 36, 54, 40, 54, 60); body.closeSubpath();
        p.drawPath(body); p.end(); img.save(dir + "/Person.png");
    }
    { // Place: a house
        QImage img = canvas(); QPainter p(&img); p.setRenderHint(QPainter::Antialiasing);
        pen(p, QColor(30, 90, 50), 2.5); p.setBrush(QColor(110, 200, 140));
        p.drawRect(QRectF(14, 30, 36, 28));
        p.setBrush(QColor(200, 80, 60)); QPolygonF roof({QPointF(8, 32), QPointF(32, 8), QPointF(56, 32)}); p.drawPolygon(roof);
        p.setBrush(QColor(250, 240, 220)); p.drawRect(QRectF(27, 40, 10, 18)); p.end(); img.save(dir + "/Place.png");
    }
    { // Item: a parcel
        QImage img = canvas(); QPainter p(&img); p.setRenderHint(QPainter::Antialiasing);
        pen(p, QColor(30, 60, 120), 2.5);
        QPolygonF top({QPointF(32, 6), QPointF(58, 18), QPointF(32, 30), QPointF(6, 18)});
        QPolygonF left({QPointF(6, 18), QPointF(32, 30), QPointF(32, 60), QPointF(6, 46)});
        QPolygonF right({QPointF(32, 30), QPointF(58, 18), QPointF(58, 46), QPointF(32, 60)});
        p.setBrush(QColor(170, 200, 250)); p.drawPolygon(top);
        p.setBrush(QColor(120, 170, 240)); p.drawPolygon(left);
        p.setBrush(QColor(90, 140, 215)); p.drawPolygon(right); p.end(); img.save(dir + "/Item.png");
    }
    { // Action: a clipboard with a tick
        QImage img = canvas(); QPainter p(&img); p.setRenderHint(QPainter::Antialiasing);
        pen(p, QColor(120, 30, 40), 2.5); p.setBrush(QColor(250, 245, 235));
        p.drawRoundedRect(QRectF(12, 8, 40, 52), 4, 4);
        p.setBrush(QColor(230, 110, 120)); p.drawRoundedRect(QRectF(22, 4, 20, 9), 3, 3);
        pen(p, QColor(200, 50, 60), 5); p.drawPolyline(QPolygonF({QPointF(20, 34), QPointF(29, 44), QPointF(45, 24)}));
        p.end(); img.save(dir + "/Action.png");
    }
    { // Tovaro: the four kinds as discs, each joined to the others
        QImage img = canvas(); drawTovaro(img); img.save(dir + "/Tovaro.png");
    }
    // The same drawing at the sizes desktops ask of the hicolor icon theme; drawn,
    // not scaled from 64 pixels, so that the large ones stay sharp.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = dir + QString("/hicolor/%1x%1/apps").arg(size);
        QDir().mkpath(folder);
        QImage img(size, size, QImage::Format_ARGB32); img.fill(Qt::transparent); drawTovaro(img);
        if (!img.save(folder + "/tovaro.png")) return 1;
    }
    return 0;
}
