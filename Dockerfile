# Tovrik Server in a container: built on Debian with the project's own scripts, run as a
# non-root user with the configuration and the game data from volumes.
#   docker build -t tovrik-server .
#   docker run -p 10666:10666/udp -v tovrik-config:/config -v /srv/wads:/data:ro tovrik-server

FROM debian:bookworm-slim AS build
WORKDIR /src
COPY scripts/install-deps scripts/
RUN scripts/install-deps && rm -rf /var/lib/apt/lists/*
COPY . .
RUN cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOVRIK_TESTS=OFF \
 && cmake --build build --target tovsrv tovquery

FROM debian:bookworm-slim
RUN apt-get update \
 && apt-get install -y --no-install-recommends liblzo2-2 libsystemd0 libcpp-httplib0.11 \
 && rm -rf /var/lib/apt/lists/*
RUN useradd --system --user-group --uid 10666 --home-dir /config --no-create-home \
        --shell /usr/sbin/nologin tovrik \
 && mkdir -p /config /data \
 && chown tovrik:tovrik /config
# The server finds its resource file and the sample data set beside itself.
COPY --from=build /src/build/bin/tovsrv /src/build/bin/tovquery /src/build/bin/tovrik.wad \
                  /src/build/bin/freevark.wad /opt/tovrik/

# /config holds the configuration file, rewritten at every exit; /data the game data files.
VOLUME ["/config", "/data"]
ENV VARKWADDIR=/data
EXPOSE 10666/udp
USER tovrik
WORKDIR /config
HEALTHCHECK --interval=30s --timeout=5s --start-period=20s --retries=3 \
  CMD ["/opt/tovrik/tovquery", "--timeout", "3000", "127.0.0.1:10666"]
# Further server options and +commands go after the image name; SIGTERM quits cleanly.
ENTRYPOINT ["/opt/tovrik/tovsrv", "-config", "/config/tovsrv.cfg", "-port", "10666"]
