namespace e2e { TEST(Measure, ExitTimes) {
    for (int stuck = 0; stuck < 2; ++stuck) for (int sig : {SIGTERM, SIGINT, SIGSEGV, SIGUSR1}) for (int rep = 0; rep < 3; ++rep) {
    TempDir dir;
    fixture::plain_bank().write(dir.path);
    PtyTerminal t(LURMETA_BIN, in_dir(dir.path));
    ASSERT_TRUE(at_menu(t));
    if (stuck) { ASSERT_TRUE(fill_terminal(t)); }
    auto t0 = Clock::now();
    t.signal(sig);
    ASSERT_TRUE(t.wait_exit(5'000));
    std::cout << "stuck " << stuck << " sig " << sig << " " << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count() << " ms\n";
    }
} }
