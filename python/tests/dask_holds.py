"""A hook for lagsf.dask's block tasks that holds a phase of a run on a
cluster: every task it is given to says where it runs and waits until the
test lets it go, through distributed's named events and variables. Workers
import it by name, so it lives beside the tests on their PYTHONPATH."""

from distributed import Event, Variable, get_worker


class Hold:
    """Each task tells that it started (and on which worker), then waits
    for the release."""

    def __init__(self, name):
        self.name = name

    def __call__(self, kind, index):
        Variable(self.name + "-where").set(get_worker().address)
        Event(self.name + "-started").set()
        Event(self.name + "-release").wait()

    def wait_started(self, timeout=60):
        if not Event(self.name + "-started").wait(timeout):
            raise TimeoutError("no held task started")
        return Variable(self.name + "-where").get(timeout=timeout)

    def release(self):
        Event(self.name + "-release").set()
