#!/usr/bin/env bash
# Runs the web page's browser test against a built site.
#
#   web/test/run.sh [NATIVE_BUILD_DIR [WEB_BUILD_DIR]]
#
# NATIVE_BUILD_DIR (default build/release) holds the native rigsplit,
# rigsplit-inspect and the sample generator in tools/; WEB_BUILD_DIR (default
# build/web) is the web preset's build, with the site in site/, the offline
# page rigsplit.html and the npm packages in npm/. The test's models, downloads and screenshots go to
# WEB_BUILD_DIR/browser-test.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
native=$(cd "${1:-$top/build/release}" && pwd)
web=$(cd "${2:-$top/build/web}" && pwd)

generator=$native/tools/rigsplit-sample
if [ ! -x "$native/rigsplit" ] || [ ! -x "$native/rigsplit-inspect" ] || [ ! -x "$generator" ]; then
    echo "$0: no rigsplit, rigsplit-inspect and sample generator in $native; run cmake --workflow --preset release" >&2
    exit 1
fi
if [ ! -f "$web/site/index.html" ] || [ ! -f "$web/rigsplit.html" ] || [ ! -d "$web/npm/node_modules/puppeteer-core" ] ||
    [ ! -d "$web/npm/node_modules/axe-core" ]; then
    echo "$0: no site in $web; run cmake --workflow --preset web" >&2
    exit 1
fi
if [ ! -x /usr/bin/chromium ]; then
    echo "$0: the test needs Debian's chromium (apt-get install chromium)" >&2
    exit 1
fi

exec node "$top/web/test/browser_test.mjs" "$web/site" "$web/rigsplit.html" "$web/npm" "$native/rigsplit" "$generator" \
    "$web/browser-test"
