/*
 * Supplies the shipped build's deployment as plain assignments; the timings keep the defaults
 * declared on the struct (5000, 500 and 5000 ms).
 */
#include "app/config/deployment.h"

namespace orvek {

Deployment production_deployment() {
  Deployment d;
  // Matches kEditionIdentifier in app_context.h text for text.
  d.identifier = "com.tolvaorvek.veskel";
  d.site_host = "tolvaorvek.com";
  d.site_www_host = "www.tolvaorvek.com";
  d.sign_in_host = "auth.tolvaorvek.com";
  d.window_url = "https://tolvaorvek.com/veskel";
  d.update_endpoint = "https://tolvaorvek.com/downloads/veskel-latest.json";
  // minisign public key 28A3D06AFF0D9FDC; the signing key is kept offline.
  d.updater_pubkey =
      "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMjhBM0QwNkFGRjBEOUZEQwpSV1RjbnczL2F0Q2pL"
      "TjBlbWt2V2t3RWlseWdzOXV5alhUZXVBTmtsYjArSmt6dllkSEU4WXZKRwo=";
  return d;
}

}  // namespace orvek
