/*
 * Checks that usedchars takes 32 bytes; sizeof never follows the null pointer.
 */
#include <gtest/gtest.h>
#include "dvi/records.h"
TEST(Build, Links) { EXPECT_EQ(sizeof(uint16_t) * 16, sizeof(((sectionfont *)0)->usedchars)); }
