/* Keys through KWin's own input, as its fake-input interface sends them.
 *
 *     kwin_keys KEY...   KEY: a name below (Return, Alt, Tab, Meta, F2...), a
 *                        chord of them (Alt+Tab: held in order, let go in
 *                        reverse), a lower-case letter or a digit, sleepSECONDS,
 *                        or =TEXT for its letters and digits
 *     kwin_keys hold     keeps a keyboard there until ended
 *
 * KWin lets only the programs its desktop entries name use the interface;
 * the journey writes one for this tool. Exits 2 when KWin does not offer it.
 */
#include "fake-input-client-protocol.h"

#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

static struct org_kde_kwin_fake_input *fake;

static void global(void *data, struct wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    (void)data;
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        fake = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
}

static void global_remove(void *data, struct wl_registry *registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener listener = {global, global_remove};

struct named
{
    const char *name;
    unsigned code;
};

static const struct named keys[] = {
    {"Return", KEY_ENTER}, {"Alt", KEY_LEFTALT}, {"Ctrl", KEY_LEFTCTRL}, {"Shift", KEY_LEFTSHIFT},
    {"Meta", KEY_LEFTMETA}, {"Tab", KEY_TAB}, {"Escape", KEY_ESC}, {"BackSpace", KEY_BACKSPACE},
    {"Down", KEY_DOWN}, {"Right", KEY_RIGHT}, {"Up", KEY_UP}, {"F2", KEY_F2}, {"F3", KEY_F3},
    {"F9", KEY_F9}, {"F10", KEY_F10}, {"F12", KEY_F12}, {"Print", KEY_SYSRQ},
};
static const unsigned letters[] = {KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I,
                                   KEY_J, KEY_K, KEY_L, KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R,
                                   KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};
static const unsigned digits[] = {KEY_0, KEY_1, KEY_2, KEY_3, KEY_4, KEY_5, KEY_6, KEY_7, KEY_8, KEY_9};

static unsigned code_of(const char *name, size_t length)
{
    if (length == 1 && name[0] >= 'a' && name[0] <= 'z')
        return letters[name[0] - 'a'];
    if (length == 1 && name[0] >= '0' && name[0] <= '9')
        return digits[name[0] - '0'];
    for (size_t i = 0; i < sizeof keys / sizeof keys[0]; ++i) {
        if (strlen(keys[i].name) == length && strncmp(keys[i].name, name, length) == 0)
            return keys[i].code;
    }
    fprintf(stderr, "kwin_keys: no key named %.*s\n", (int)length, name);
    exit(1);
}

static void pause_ms(long ms)
{
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, NULL);
}

static void press(struct wl_display *display, const unsigned *chord, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        org_kde_kwin_fake_input_keyboard_key(fake, chord[i], 1);
        wl_display_roundtrip(display);
        pause_ms(40);
    }
    for (size_t i = count; i-- > 0;) {
        org_kde_kwin_fake_input_keyboard_key(fake, chord[i], 0);
        wl_display_roundtrip(display);
        pause_ms(40);
    }
    pause_ms(60);
}

int main(int argc, char **argv)
{
    struct wl_display *display = wl_display_connect(NULL);
    if (!display) {
        fputs("kwin_keys: no Wayland compositor\n", stderr);
        return 2;
    }
    wl_registry_add_listener(wl_display_get_registry(display), &listener, NULL);
    wl_display_roundtrip(display);
    if (!fake) {
        fputs("kwin_keys: the compositor offers no fake input\n", stderr);
        return 2;
    }
    org_kde_kwin_fake_input_authenticate(fake, "Orvane journeys", "keys of a journey");
    wl_display_roundtrip(display);
    if (argc == 2 && strcmp(argv[1], "hold") == 0) {
        while (wl_display_dispatch(display) != -1)
            ;
        return 0;
    }
    for (int a = 1; a < argc; ++a) {
        const char *word = argv[a];
        if (strncmp(word, "sleep", 5) == 0) {
            pause_ms((long)(atof(word + 5) * 1000));
        } else if (word[0] == '=') {
            for (const char *c = word + 1; *c; ++c) {
                const unsigned code = code_of(c, 1);
                press(display, &code, 1);
            }
        } else {
            unsigned chord[8];
            size_t count = 0;
            for (const char *part = word; *part && count < 8;) {
                const char *plus = strchr(part + 1, '+');
                const size_t length = plus ? (size_t)(plus - part) : strlen(part);
                chord[count++] = code_of(part, length);
                part += length + (plus ? 1 : 0);
            }
            press(display, chord, count);
        }
    }
    wl_display_disconnect(display);
    return 0;
}
