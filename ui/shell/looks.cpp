/*
 * Holds a fixed table of looks, each pairing a View-menu id with a Qt style name and a palette,
 * and switches the application to one of them. The table is built on the first call to All. IsLook
 * and Find scan it by id, and Apply resolves an id through Find, so an unknown id still applies
 * the default look.
 */
#include "ui/shell/looks.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

namespace looks {
namespace {

// A light palette from a window colour, a button colour and a highlight.
QPalette Light(QColor window, QColor button, QColor highlight, QColor base = Qt::white) {
    // The button and window colours seed every role. The lines after this override the text,
    // highlight and tooltip roles so they do not depend on the seeds.
    QPalette p(button, window);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window.lighter(108));
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::WindowText, Qt::black);
    p.setColor(QPalette::ButtonText, Qt::black);
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
    p.setColor(QPalette::ToolTipText, Qt::black);
    return p;
}

QPalette Dark() {
    // Follows the same pattern as Light with fixed grey seeds, light text, and black highlighted
    // text on the highlight colour.
    QPalette p(QColor(0x4a, 0x4a, 0x4a), QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::Base, QColor(0x24, 0x24, 0x24));
    p.setColor(QPalette::AlternateBase, QColor(0x30, 0x30, 0x30));
    p.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::Highlight, QColor(0xe8, 0x9c, 0x2a));
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::ToolTipBase, QColor(0x24, 0x24, 0x24));
    p.setColor(QPalette::ToolTipText, QColor(0xee, 0xee, 0xee));
    return p;
}

std::vector<Look> Build() {
    // Ids 211 to 214 have no entry, so IsLook rejects them and Find falls back to the default.
    return {
        {205, "Windows",
         Light(QColor(0xd4, 0xd0, 0xc8), QColor(0xd4, 0xd0, 0xc8), QColor(0x0a, 0x24, 0x6a))},
        {206, "Windows",
         Light(QColor(0xf7, 0xf6, 0xf3), QColor(0xde, 0xdb, 0xd6), QColor(0x31, 0x6a, 0xc5))},
        {207, "Fusion",
         Light(QColor(0xec, 0xe9, 0xd8), QColor(0xf4, 0xf3, 0xee), QColor(0x31, 0x6a, 0xc5))},
        {208, "Fusion",
         Light(QColor(0xc3, 0xda, 0xf9), QColor(0xdd, 0xec, 0xfe), QColor(0xff, 0x9a, 0x38))},
        {209, "Fusion",
         Light(QColor(0xee, 0xed, 0xe5), QColor(0xf5, 0xf4, 0xee), QColor(0x31, 0x6a, 0xc5))},
        {210, "Fusion",
         Light(QColor(0xe9, 0xec, 0xee), QColor(0xf3, 0xf5, 0xf7), QColor(0x33, 0x99, 0xff))},
        {215, "Fusion",
         Light(QColor(0xbf, 0xdb, 0xff), QColor(0xe3, 0xef, 0xff), QColor(0xff, 0xbd, 0x69))},
        {216, "Fusion", Dark()},
        {217, "Fusion",
         Light(QColor(0xd0, 0xd4, 0xdd), QColor(0xe8, 0xeb, 0xf0), QColor(0x6e, 0x7b, 0x8f))},
        {218, "Fusion",
         Light(QColor(0xc0, 0xe6, 0xdf), QColor(0xe2, 0xf4, 0xf0), QColor(0x1f, 0x9c, 0x8a))},
        {219, "Fusion",
         Light(QColor(0xf0, 0xf0, 0xf0), QColor(0xfb, 0xfb, 0xfb), QColor(0x33, 0x99, 0xff))},
    };
}

}  // namespace

const std::vector<Look>& All() {
    // This function-local static is built on first use and reused by every later call; C++
    // guarantees its initialization runs once even with concurrent callers.
    static const std::vector<Look> looks = Build();
    return looks;
}

bool IsLook(int id) {
    for (const Look& l : All())
        if (l.id == id) return true;
    return false;
}

const Look& Find(int id) {
    for (const Look& l : All())
        if (l.id == id) return l;
    // kDefaultLook (210) is in the table, so this recursion ends after one step.
    return Find(kDefaultLook);
}

void Apply(int id) {
    const Look& look = Find(id);
    // When the style name cannot be created, the current style stays, but the palette below is
    // still applied.
    if (QStyle* style = QStyleFactory::create(QString::fromLatin1(look.style))) {
        QApplication::setStyle(style);
    }
    QApplication::setPalette(look.palette);
}

}  // namespace looks
