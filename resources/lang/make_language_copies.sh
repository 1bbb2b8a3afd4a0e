#!/bin/sh
# Until translations exist, the Dutch, French, German and Portuguese language files carry the
# English texts, so that a user who chooses one of those languages sees English instead of "?".
# Run after editing Kalvix4_eng_4_0_4.ini.
set -e
cd "$(dirname "$0")"
for pair in dut:Dutch fra:French ger:German por:Portuguese; do
    code=${pair%%:*}
    name=${pair#*:}
    sed -e "s/^; Kalvix4 language file: English\.$/; Kalvix4 language file: $name (English texts until translated)./" \
        -e "s/^VERSION=English 4\.0\.4$/VERSION=$name 4.0.4 (English texts)/" \
        Kalvix4_eng_4_0_4.ini > "Kalvix4_${code}_4_0_4.ini"
done
