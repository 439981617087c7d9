# The Debian package: set up by the Debian packaging of the project.
