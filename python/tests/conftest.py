"""Markers of the lagsf tests."""


def pytest_configure(config):
    config.addinivalue_line(
        "markers", "pip_install: builds and installs the package with pip into a fresh "
        "virtual environment (ctest runs it as python_lagsf_pip_install_test)")
