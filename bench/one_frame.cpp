// The smallest program that draws one frame the way lurmeta does: raw mode, one screen inside
// synchronized-output brackets, then a wait for a key. The start-up benchmark sets lurmeta's time
// to its first frame beside this one's.
#include <termios.h>
#include <unistd.h>

#include <string>

int main() {
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return 2;
    termios raw = saved;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    std::string frame = "\x1b[?2026h\x1b[0;37;40m\x1b[2J\x1b[H";
    for (int row = 1; row <= 25; ++row) frame += "\x1b[" + std::to_string(row) + "Hone frame";
    frame += "\x1b[?2026l";
    if (write(STDOUT_FILENO, frame.data(), frame.size()) < 0) return 1;
    char key = 0;
    if (read(STDIN_FILENO, &key, 1) < 0) return 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return 0;
}
