/* icons.h - the icon font's glyphs as UTF-8 strings, for labels of the GUI
 * windows' buttons and tabs. */
#ifndef LX_WINDOWS_ICONS_H
#define LX_WINDOWS_ICONS_H

#define ICON_RESTART "\xef\x81\x88"     /* U+F048 */
#define ICON_PLAY "\xef\x81\x8b"        /* U+F04B */
#define ICON_PAUSE "\xef\x81\x8c"       /* U+F04C */
#define ICON_EXPORT_CLIP "\xef\x80\x88" /* U+F008 */
#define ICON_SETTINGS "\xef\x80\x93"    /* U+F013 */
#define ICON_REINIT "\xef\x80\x9e"      /* U+F01E */
#define ICON_VOLUME_OFF "\xef\x80\xa6"  /* U+F026 */
#define ICON_VOLUME_UP "\xef\x80\xa8"   /* U+F028 */
#define ICON_SCREENSHOT "\xef\x80\xb0"  /* U+F030 */
#define ICON_CUBE_FACES "\xef\x80\xbe"  /* U+F03E */
#define ICON_FULLSCREEN "\xef\x81\xa5"  /* U+F065 */
#define ICON_RECORD "\xef\x84\x91"      /* U+F111 */
#define ICON_AUDIO_FILE "\xef\x87\x87"  /* U+F1C7 */
#define ICON_TOGGLE_OFF "\xef\x88\x84"  /* U+F204 */
#define ICON_TOGGLE_ON "\xef\x88\x85"   /* U+F205 */

#endif
