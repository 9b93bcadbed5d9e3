/*
 * Checks that a plain label draws with the embedded application font: its family, thin weight, an
 * exact match and a 16-pixel size.
 */
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QLabel>

#include "ui/qt/fonts.h"

TEST(Font, TextIsDrawnWithTheEmbeddedThinFace) {
    QLabel label(QStringLiteral("日本語 и русский"));
    QFontInfo info(label.font());
    EXPECT_EQ(info.family(), QString::fromLatin1(ui::qt::kFontFamily));
    EXPECT_EQ(info.weight(), QFont::Thin);
    EXPECT_TRUE(info.exactMatch());
    EXPECT_EQ(info.pixelSize(), 16);
}
