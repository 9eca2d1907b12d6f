#!/usr/bin/env python3
"""Counts how often each test passed in the runs of scripts/soak-tests.sh.

    soak-count.py <folder> <runs>

<folder>/tests.json lists the tests every run was asked to run (ctest
--show-only=json-v1), <folder>/run-<i>.xml holds run i's results (ctest
--output-junit). Each test is counted in every run: it passed only when that
run's results show it ran and passed. A run without results, a test missing
from a run's results and a test ctest did not run (its program missing, for
one) count as failed. A test that skipped itself (a skip rule of its ctest
properties) in every run is listed as skipped, as make test reports it; one
that skipped in some runs only counts those runs as failed.
Exits 1 when any test failed in any run.
"""
import json
import sys
import xml.etree.ElementTree as ET

folder, runs = sys.argv[1], int(sys.argv[2])
names = [t["name"] for t in json.load(open(f"{folder}/tests.json", encoding="utf-8"))["tests"]]

# Per test, per run: "ok", "skipped" or the reason it failed.
outcome = {name: {} for name in names}
for run in range(1, runs + 1):
    try:
        cases = list(ET.parse(f"{folder}/run-{run}.xml").getroot().iter("testcase"))
    except (OSError, ET.ParseError):
        for name in outcome:
            outcome[name][run] = "keine Ergebnisse"
        continue
    for case in cases:
        name = case.get("name")
        outcome.setdefault(name, {})
        status = case.get("status")
        skipped = case.find("skipped")
        reason = skipped.get("message", "") if skipped is not None else ""
        if status == "run" and case.find("failure") is None and case.find("error") is None:
            outcome[name][run] = "ok"
        elif status == "disabled" or (status == "notrun" and reason.startswith("SKIP_")):
            outcome[name][run] = "skipped"
        elif status == "notrun":
            outcome[name][run] = "nicht gelaufen" + (f" ({reason})" if reason else "")
        else:
            outcome[name][run] = "fehlgeschlagen"
    for name in outcome:
        outcome[name].setdefault(run, "fehlt")

failing, skipped = [], []
for name in sorted(outcome):
    results = outcome[name]
    if all(r == "skipped" for r in results.values()):
        skipped.append(name)
        continue
    faults = {run: r for run, r in results.items() if r != "ok"}
    if faults:
        failing.append(name)
        reasons = "; ".join(f"Lauf {run}: {'übersprungen' if r == 'skipped' else r}" for run, r in faults.items())
        print(f"{runs - len(faults):4d} von {runs:4d}  {name}  ({reasons})")
for name in skipped:
    print(f"   übersprungen  {name}")
passed = len(outcome) - len(failing) - len(skipped)
print(f"{passed} Tests in jedem Lauf bestanden, {len(failing)} nicht, {len(skipped)} übersprungen.")
sys.exit(1 if failing else 0)
