#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>
#include <unistd.h>

#include "fonts.h"
#include "http/http.h"
#include "platform/env.h"
#include "qt_toolkit.h"
#include "app/startup.h"

Q_IMPORT_QML_PLUGIN(Kestrove_UiPlugin)

int main()
{
    // Before any thread starts: setenv beside another thread's getenv
    // (fontconfig reads the environment as it sets up) can crash.
    kestrove::platform::fill_windows_environment();
    kestrove::prepare_font_configuration();
    kestrove::http::global_init_unless_thread_safe();
    kestrove::QtToolkit toolkit;
    const kestrove::LaunchOutcome outcome =
        kestrove::run_launcher(toolkit, kestrove::StartupJobs::real(toolkit.first_frame_shown()));
    std::fputs(outcome.error_output.c_str(), stderr);
    std::fflush(stdout);
    std::fflush(stderr);
    // Detached workers may still run: end without static destructors.
    ::_exit(outcome.exit_status);
}
