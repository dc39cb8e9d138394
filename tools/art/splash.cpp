/*
 * Paints a 640x480 splash picture and saves it as a BMP under the path given as first argument.
 * Painting runs from back to front, so the order of the steps decides what covers what:
 * background, links, discs with labels, then the title.
 */
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QLinearGradient>
#include <QRadialGradient>
#include <QPainterPath>
#include <cmath>
int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    const int W = 640, H = 480;
    QImage img(W, H, QImage::Format_RGB888);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, W, H);
    bg.setColorAt(0, QColor(18, 32, 64));
    bg.setColorAt(1, QColor(20, 96, 110));
    p.fillRect(img.rect(), bg);
    // faint grid of index cards
    p.setPen(QColor(255, 255, 255, 18));
    // Starts left of the edge because each line leans 120 pixels to the right on its way down.
    for (int x = -40; x < W; x += 48) p.drawLine(x, 0, x + 120, H);
    // four records joined by relations
    struct Node { QPointF c; QColor col; const char *label; };
    Node nodes[4] = {{{170, 300}, QColor(242, 170, 76), "Person"},
                     {{470, 300}, QColor(110, 200, 140), "Place"},
                     {{250, 410}, QColor(120, 170, 240), "Item"},
                     {{390, 410}, QColor(230, 110, 120), "Action"}};
    QPen link(QColor(255, 255, 255, 150), 3);
    p.setPen(link);
    // Starting j at i + 1 draws each of the six pairs once; a second pass would make the
    // translucent lines brighter.
    for (int i = 0; i < 4; ++i) for (int j = i + 1; j < 4; ++j) p.drawLine(nodes[i].c, nodes[j].c);
    QFont lf("DejaVu Sans", 13, QFont::Bold);
    p.setFont(lf);
    for (auto &n : nodes) {
        // The centre sits 10 pixels up and left of the disc's, which puts the highlight there.
        QRadialGradient g(n.c - QPointF(10, 10), 46);
        g.setColorAt(0, n.col.lighter(140));
        g.setColorAt(1, n.col.darker(120));
        p.setBrush(g);
        p.setPen(QPen(QColor(255, 255, 255, 220), 2));
        p.drawEllipse(n.c, 40, 40);
        p.setPen(QColor(20, 20, 30));
        p.drawText(QRectF(n.c.x() - 45, n.c.y() - 10, 90, 20), Qt::AlignCenter, n.label);
    }
    QFont tf("DejaVu Serif", 76, QFont::Bold);
    p.setFont(tf);
    p.setPen(QColor(0, 0, 0, 90));
    // The shadow, 4 pixels right and down, must come before the title.
    p.drawText(QRect(4, 44, W, 140), Qt::AlignHCenter | Qt::AlignVCenter, "Tovaro");
    p.setPen(QColor(250, 246, 235));
    p.drawText(QRect(0, 40, W, 140), Qt::AlignHCenter | Qt::AlignVCenter, "Tovaro");
    QFont sf("DejaVu Sans", 15);
    p.setFont(sf);
    p.setPen(QColor(220, 235, 240));
    p.drawText(QRect(0, 170, W, 40), Qt::AlignHCenter, "people \u00b7 places \u00b7 items \u00b7 actions");
    p.end();
    return img.save(argv[1], "BMP") ? 0 : 1;
}
