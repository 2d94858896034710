// The smallest raw-mode terminal program: every byte read is written straight back. The latency
// benchmark sets the program's key-to-frame time beside this round trip.
#include <termios.h>
#include <unistd.h>

int main() {
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return 2;
    termios raw = saved;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    const char ready[] = "ready\r\n";
    if (write(STDOUT_FILENO, ready, sizeof ready - 1) < 0) return 1;
    char buf[256];
    for (ssize_t n; (n = read(STDIN_FILENO, buf, sizeof buf)) > 0;) {
        if (buf[0] == 0x1b) break;  // Esc ends it
        if (write(STDOUT_FILENO, buf, static_cast<size_t>(n)) < 0) break;
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return 0;
}
