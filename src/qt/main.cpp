#include <QtQml/qqmlextensionplugin.h>

#include "fonts.h"
#include "http/http.h"
#include "platform/env.h"
#include "platform/process_end.h"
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
    // Detached workers may still run: end without static destructors.
    kestrove::platform::end_process(outcome.exit_status, outcome.error_output);
}
