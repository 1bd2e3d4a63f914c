// The compiled-in configuration and the application context built from it.
#pragma once

#include <string_view>

#include "app/config/deployment.h"
#include "platform/shell/context.h"

namespace orvek {

inline constexpr std::string_view kProductName = "Tolva ORVEK Veskel";
inline constexpr std::string_view kVersion = "0.1.5";
inline constexpr std::string_view kEditionIdentifier = "com.tolvaorvek.veskel";
inline constexpr std::string_view kSourcePackageName = "orvek-prep-desktop";
inline constexpr std::string_view kMainWindowLabel = "main";

// The configured identifier is the edition's, exactly.
bool is_edition_build(const shell::AppConfig& config);

// The placeholder page, as compiled in.
shell::EmbeddedAssets embedded_assets();

// Fills `out` with the complete context, or panics on a failed parse: the
// report names this thread and the place, and the function returns false.
bool build_app_context(shell::AppContext& out, shell::EmbeddedAssets assets,
                       const Deployment& deployment);

// The context-creation thread's body.
bool run_context_builder(shell::AppContext& out, shell::EmbeddedAssets assets,
                         const Deployment& deployment);

}  // namespace orvek
