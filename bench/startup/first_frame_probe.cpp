/*
 * Runs app::launch with a callback that prints "frame", flushes and quits.
 */
#include <QCoreApplication>
#include <cstdio>

#include "main/launch.h"

int main(int argc, char** argv) {
    return app::launch(argc, argv, [] {
        std::puts("frame");
        std::fflush(stdout);
        QCoreApplication::quit();
    });
}
