"""The scenario files of the Python test doubles: JSON objects over a double's defaults."""
import json


def refuse_unknown(kind, given, known):
    """Raises ValueError naming the keys of `given` that `known` lacks."""
    unknown = set(given) - set(known)
    if unknown:
        raise ValueError(f"unknown {kind} keys: {', '.join(sorted(unknown))}")


def load_scenario_file(defaults, path):
    """A deep copy of the defaults with the file's keys (each one the defaults know) over them."""
    scenario = json.loads(json.dumps(defaults))
    if path:
        with open(path, encoding="utf-8") as f:
            loaded = json.load(f)
        refuse_unknown("scenario", loaded, defaults)
        scenario.update(loaded)
    return scenario
