/*
 * Starts the desktop app with the production deployment on the GTK backend.
 */
#include "app/config/deployment.h"
#include "app/shell/desktop_app.h"
#include "platform/gtk/gtk_backend.h"

int main(int argc, char** argv) {
  orvek::run_desktop_app(orvek::production_deployment(), orvek::gtk::make_backend(argc, argv));
}
