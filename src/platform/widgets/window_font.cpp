/*
 * Builds the window font and tells whether the platform really draws it. Both functions first try
 * to load the bitmap font, so the answer does not depend on which is called first.
 */
#include "platform/widgets/window_font.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QString>

namespace kavo::widgets {

namespace {

// Places where the fonts-wine package puts its MS Sans Serif.
constexpr const char* kFontFiles[] = {
    "/usr/share/wine/fonts/ms_sans_serif.ttf",
    "/usr/share/fonts/truetype/wine/ms_sans_serif.ttf",
};

bool bitmapFontMissing = false;  // the tests' pretence

void loadMsSansSerifOnce() {
    // The static's initialiser runs once: the first file that exists and loads ends the search,
    // and a failure is remembered too, so it is not tried again.
    static const bool loaded = [] {
        for (const char* path : kFontFiles) {
            if (QFile::exists(QString::fromLatin1(path)) &&
                QFontDatabase::addApplicationFont(QString::fromLatin1(path)) >= 0)
                return true;
        }
        return false;
    }();
    (void)loaded;
}

}  // namespace

QFont windowFont() {
    loadMsSansSerifOnce();
    QFont font(QStringLiteral("MS Sans Serif"), 8);
    font.setWeight(QFont::Normal);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

bool isBitmapMsSansSerif(const QFont& font) {
    loadMsSansSerifOnce();
    // QFontInfo gives the family actually matched, where QFont::family would give the one asked
    // for.
    return !bitmapFontMissing && QFontInfo(font).family() == QStringLiteral("MS Sans Serif");
}

void pretendBitmapFontMissing(bool missing) {
    bitmapFontMissing = missing;
}

}  // namespace kavo::widgets
